# Helpers shared by every folder's CMakeLists.txt.

# Product sources are compiled a few at a time as one translation unit: the
# standard library's and the layers' headers are then parsed once per batch
# instead of once per file. Small batches keep an edit's rebuild small.
set(QUELVO_UNITY_BATCH 8 CACHE STRING "Product sources compiled together as one translation unit (1: none)")

# quelvo_unity_sources(target batch sources...)
# Adds the sources to the target, the C++ ones of the source tree in
# batches of `batch` files (0: all in one), each batch a generated file that
# includes its members by their path from the repository root. CMake's own
# unity build names them by absolute path, which would make every checkout's
# batches differ and the shared compiler cache miss them all. Other sources
# (generated ones, C, headers) are added as they are.
function(quelvo_unity_sources target batch)
  set(members)
  foreach(src IN LISTS ARGN)
    get_filename_component(path ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${path})
    if(path MATCHES "\\.(cpp|cc|cxx)$" AND NOT rel MATCHES "^\\.\\." AND NOT path IN_LIST members
       AND NOT path MATCHES "^${PROJECT_BINARY_DIR}/")
      list(APPEND members ${path})
    else()
      target_sources(${target} PRIVATE ${src})
    endif()
  endforeach()
  list(LENGTH members count)
  if(count EQUAL 0)
    return()
  endif()
  if(batch LESS_EQUAL 0)
    set(batch ${count})
  endif()
  if(count EQUAL 1 OR batch EQUAL 1)
    target_sources(${target} PRIVATE ${members})
    return()
  endif()
  # A class of one file holding a type of that file's anonymous namespace
  # is no fault, but gcc warns about it once the file is included.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  set(index 0)
  set(body "")
  set(taken 0)
  foreach(path IN LISTS members)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${path})
    string(APPEND body "#include \"${rel}\"\n")
    math(EXPR taken "${taken} + 1")
    if(taken EQUAL batch)
      _quelvo_unity_file(${target} ${index} "${body}")
      math(EXPR index "${index} + 1")
      set(body "")
      set(taken 0)
    endif()
  endforeach()
  if(taken GREATER 0)
    _quelvo_unity_file(${target} ${index} "${body}")
  endif()
endfunction()

function(_quelvo_unity_file target index body)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/unity/${target}_${index}.cpp)
  # Rewritten only when its list changes, so a reconfigure recompiles nothing.
  file(CONFIGURE OUTPUT ${out} CONTENT "// Generated: one translation unit of ${target}.\n${body}" @ONLY)
  target_sources(${target} PRIVATE ${out})
endfunction()

# quelvo_library(name SOURCES ... [DEPS ...] [PUBLIC_LIBS ...])
# One library per layer or subsystem; the include root is the repository
# root, so headers are named by their path ("engine/CIniFile.h"). Static,
# except in the sanitizer build: there every test executable would carry its
# own instrumented copy of the layers below it, over a hundred megabytes
# each, so the layers are shared there and each is on disk once.
function(quelvo_library name)
  cmake_parse_arguments(Q "" "" "SOURCES;DEPS" ${ARGN})
  if(QUELVO_SANITIZE)
    add_library(${name} SHARED)
  else()
    add_library(${name} STATIC)
  endif()
  quelvo_unity_sources(${name} ${QUELVO_UNITY_BATCH} ${Q_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(Q_DEPS)
    target_link_libraries(${name} PUBLIC ${Q_DEPS})
  endif()
  if(QUELVO_SANITIZE)
    # The product code the tests drive is optimised, as users run it: the
    # optimiser keeps fewer dead stores and reorders more, so faults that
    # show only in the shipped build show here under the sanitizers too.
    target_compile_options(${name} PRIVATE -O1)
  endif()
endfunction()

# quelvo_test_support(source [DEPS ...])
# A source that many test executables list (a fixture, a main) is compiled
# once, into an object library, instead of once per executable; DEPS are
# what it includes and calls. quelvo_test_sources() then links that object
# wherever the source is listed. Register before the tests that list it.
function(quelvo_test_support source)
  cmake_parse_arguments(Q "" "" "DEPS" ${ARGN})
  get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  _quelvo_support_target(lib ${path})
  add_library(${lib} OBJECT ${path})
  target_include_directories(${lib} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${lib} PUBLIC ${Q_DEPS})
  set_property(GLOBAL APPEND PROPERTY QUELVO_TEST_SUPPORT ${path})
endfunction()

function(_quelvo_support_target out path)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${path})
  string(MAKE_C_IDENTIFIER "support_${rel}" lib)
  set(${out} ${lib} PARENT_SCOPE)
endfunction()

# quelvo_test_sources(target sources...): adds the sources to a test
# executable, linking the shared object of those registered above.
function(quelvo_test_sources target)
  get_property(shared GLOBAL PROPERTY QUELVO_TEST_SUPPORT)
  foreach(src IN LISTS ARGN)
    get_filename_component(path ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(path IN_LIST shared)
      _quelvo_support_target(lib ${path})
      target_link_libraries(${target} PRIVATE ${lib})
    else()
      target_sources(${target} PRIVATE ${src})
    endif()
  endforeach()
endfunction()

# quelvo_test(name SOURCES ... [DEPS ...] [LABELS ...] [TIMEOUT s])
# One GoogleTest executable, registered with CTest as one test.
function(quelvo_test name)
  cmake_parse_arguments(Q "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name})
  quelvo_test_sources(${name} ${Q_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${Q_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  if(NOT Q_TIMEOUT)
    set(Q_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${Q_TIMEOUT})
  if(Q_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${Q_LABELS}")
  endif()
endfunction()

# quelvo_subdirs(): add every direct subfolder that has a CMakeLists.txt.
macro(quelvo_subdirs)
  file(GLOB _quelvo_children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _quelvo_children)
  foreach(_child IN LISTS _quelvo_children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt)
      add_subdirectory(${_child})
    endif()
  endforeach()
endmacro()

# quelvo_live_test(name SOURCES ... [DEPS ...] [LABELS ...] [TIMEOUT s] [LAUNCHER cmd...] [EACH])
# A test against the real kernel: sealed in a private pid namespace where
# it runs as root (tests/common/live_main.cpp), and never beside another
# live test (they share one lock; other tests may run meanwhile, since the
# live tests judge against what the kernel really gave them). LAUNCHER
# runs before the test, e.g. a private session bus. EACH registers every
# GoogleTest test as a CTest test of its own, so each runs sealed alone
# (TIMEOUT then bounds one test); LAUNCHER does not apply to it.
function(quelvo_live_test name)
  cmake_parse_arguments(Q "EACH" "TIMEOUT" "SOURCES;DEPS;LABELS;LAUNCHER" ${ARGN})
  add_executable(${name})
  quelvo_test_sources(${name} ${Q_SOURCES} ${PROJECT_SOURCE_DIR}/tests/common/live_main.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${Q_DEPS} GTest::gtest GTest::gmock)
  if(NOT Q_TIMEOUT)
    set(Q_TIMEOUT 300)
  endif()
  if(Q_EACH)
    include(GoogleTest)
    # Discovery flattens its properties into one list, so a second label would
    # be read as a property name and the lock lost. The labels go on the
    # folder instead: such a test keeps a folder of its own.
    set_property(DIRECTORY APPEND PROPERTY LABELS ${Q_LABELS} live)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_PREFIX "${name}."
      PROPERTIES TIMEOUT ${Q_TIMEOUT} RESOURCE_LOCK quelvo_live)
    return()
  endif()
  add_test(NAME ${name} COMMAND ${Q_LAUNCHER} $<TARGET_FILE:${name}> --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${Q_TIMEOUT} LABELS "${Q_LABELS};live" RESOURCE_LOCK quelvo_live)
endfunction()
