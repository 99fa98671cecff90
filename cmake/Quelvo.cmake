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
# One CTest test running the GoogleTest suites its sources define. The tests
# of one folder that link the same DEPS share an executable, a few at a time
# (QUELVO_TEST_GROUP_SIZE), built from one translation unit: GoogleTest's and
# the library's headers and their template code are then compiled and linked
# once per group instead of once per test. In one unit two files' same-named
# helpers are a compile error instead of a silent merge at link time, so
# file-local helpers need names of their own. Each test runs the shared
# executable on its own suites only (--gtest_filter), with its own name,
# labels and timeout as before. `name` stays a target: properties and
# dependencies given to it pass on to the group, and building it builds the
# group. A test with its own main, a global test environment or X11's
# headers, and the acceptance tests, keep an executable of their own.
set(QUELVO_TEST_GROUP_SIZE 8 CACHE STRING "Tests of one folder built as one executable and translation unit (1: one executable per test)")

function(quelvo_test name)
  cmake_parse_arguments(Q "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT Q_TIMEOUT)
    set(Q_TIMEOUT 300)
  endif()
  _quelvo_test_scan(suites alone "${Q_SOURCES}")
  if(alone OR "acceptance" IN_LIST Q_LABELS OR QUELVO_TEST_GROUP_SIZE LESS_EQUAL 1)
    add_executable(${name})
    quelvo_test_sources(${name} ${Q_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE ${Q_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  else()
    if(NOT suites)
      message(FATAL_ERROR "quelvo_test(${name}): no TEST, TEST_F, TEST_P or TYPED_TEST found in ${Q_SOURCES}")
    endif()
    _quelvo_test_join(group ${name} "${Q_SOURCES}" "${Q_DEPS}" "${suites}")
    set(filter "")
    foreach(suite IN LISTS suites)
      # Plain, parameterised (Prefix/Suite) and typed (Suite/0) suites.
      string(APPEND filter "${suite}.*:${suite}/*:*/${suite}.*:*/${suite}/*:")
    endforeach()
    add_test(NAME ${name} COMMAND $<TARGET_FILE:${group}> --gtest_brief=1 "--gtest_filter=${filter}")
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${Q_TIMEOUT})
  if(Q_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${Q_LABELS}")
  endif()
endfunction()

# The suites the test sources define, and whether they need an executable
# of their own. Registered support sources (fixtures) define none.
function(_quelvo_test_scan out_suites out_alone sources)
  get_property(shared GLOBAL PROPERTY QUELVO_TEST_SUPPORT)
  set(suites)
  set(alone FALSE)
  set(id "[A-Za-z_][A-Za-z0-9_]*")
  set(space "[ \t\r\n]*")
  foreach(src IN LISTS sources)
    get_filename_component(path ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(path IN_LIST shared OR NOT EXISTS ${path})
      continue()
    endif()
    # A suite added to a file must reach its test's filter: the next build
    # configures again after a test source changed.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
    file(READ ${path} text)
    # X11's headers define macros (KeyPress, None, Status) that break the
    # library's headers when a file of the same unit included them first.
    if(text MATCHES "(^|[^A-Za-z0-9_])main${space}\\(" OR text MATCHES "AddGlobalTestEnvironment"
       OR text MATCHES "#include[ \t]*[<\"][^>\"]*(X11/|x11|xvfb)")
      set(alone TRUE)
    endif()
    string(REGEX MATCHALL "(^|[^A-Za-z0-9_])(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)${space}\\(${space}${id}" found "${text}")
    foreach(hit IN LISTS found)
      string(REGEX REPLACE ".*\\(${space}(${id})$" "\\1" suite "${hit}")
      list(APPEND suites ${suite})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES suites)
  set(${out_suites} ${suites} PARENT_SCOPE)
  set(${out_alone} ${alone} PARENT_SCOPE)
endfunction()

# Adds the test to the open group of its folder and DEPS, opening a new one
# when that is full, and returns the group's executable.
function(_quelvo_test_join out name sources deps suites)
  set(key_deps ${deps})
  list(SORT key_deps)
  string(MD5 key "${key_deps}")
  get_directory_property(group QUELVO_TEST_OPEN_${key})
  get_directory_property(fill QUELVO_TEST_FILL_${key})
  if(NOT group OR fill GREATER_EQUAL QUELVO_TEST_GROUP_SIZE)
    get_directory_property(groups QUELVO_TEST_GROUPS)
    if(NOT groups)
      cmake_language(DEFER CALL _quelvo_test_build_groups)
    endif()
    list(LENGTH groups index)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    string(MAKE_C_IDENTIFIER "${rel}" folder)
    set(group ${folder}_group${index})
    set(fill 0)
    set_property(DIRECTORY APPEND PROPERTY QUELVO_TEST_GROUPS ${group})
    set_property(GLOBAL PROPERTY QUELVO_GROUP_DEPS_${group} ${deps})
  endif()
  math(EXPR fill "${fill} + 1")
  set_directory_properties(PROPERTIES QUELVO_TEST_OPEN_${key} ${group} QUELVO_TEST_FILL_${key} ${fill})
  get_property(taken GLOBAL PROPERTY QUELVO_GROUP_SUITES_${group})
  foreach(suite IN LISTS suites)
    if(suite IN_LIST taken)
      message(FATAL_ERROR "quelvo_test(${name}): suite ${suite} is defined by another test of the same executable "
        "(${group}); suites of one folder's tests need names of their own")
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY QUELVO_GROUP_SUITES_${group} ${suites})
  set_property(GLOBAL APPEND PROPERTY QUELVO_GROUP_MEMBERS_${group} ${name})
  foreach(src IN LISTS sources)
    get_filename_component(path ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set_property(GLOBAL APPEND PROPERTY QUELVO_GROUP_SOURCES_${group} ${path})
  endforeach()
  # The test's own name stays a target, so the folder can give it
  # definitions, sources and dependencies; it compiles an empty file.
  set(stub ${PROJECT_BINARY_DIR}/quelvo_test_member.cpp)
  if(NOT EXISTS ${stub})
    file(WRITE ${stub} "// Stands for a test built into a shared executable.\n")
  endif()
  add_library(${name} OBJECT EXCLUDE_FROM_ALL ${stub})
  set(${out} ${group} PARENT_SCOPE)
endfunction()

# Runs at the end of the folder, once what the folder gave each test's
# target is known.
function(_quelvo_test_build_groups)
  get_directory_property(groups QUELVO_TEST_GROUPS)
  get_property(shared GLOBAL PROPERTY QUELVO_TEST_SUPPORT)
  set(stub ${PROJECT_BINARY_DIR}/quelvo_test_member.cpp)
  foreach(group IN LISTS groups)
    get_property(members GLOBAL PROPERTY QUELVO_GROUP_MEMBERS_${group})
    get_property(sources GLOBAL PROPERTY QUELVO_GROUP_SOURCES_${group})
    get_property(deps GLOBAL PROPERTY QUELVO_GROUP_DEPS_${group})
    list(REMOVE_DUPLICATES sources)
    set(own)
    set(support)
    foreach(path IN LISTS sources)
      if(path IN_LIST shared)
        list(APPEND support ${path})
      else()
        list(APPEND own ${path})
      endif()
    endforeach()
    add_executable(${group})
    quelvo_unity_sources(${group} 0 ${own})
    quelvo_test_sources(${group} ${support})
    target_include_directories(${group} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${group} PRIVATE ${deps} GTest::gtest GTest::gtest_main GTest::gmock)
    foreach(member IN LISTS members)
      _quelvo_test_forward(${member} ${group} ${stub})
    endforeach()
  endforeach()
endfunction()

function(_quelvo_test_forward member group stub)
  foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES LINK_OPTIONS)
    # Both start from the folder's settings; only what was added passes on.
    get_target_property(values ${member} ${property})
    get_target_property(present ${group} ${property})
    foreach(value IN LISTS values)
      if(values AND NOT value IN_LIST present)
        set_property(TARGET ${group} APPEND PROPERTY ${property} ${value})
      endif()
    endforeach()
  endforeach()
  get_target_property(libraries ${member} LINK_LIBRARIES)
  if(libraries)
    target_link_libraries(${group} PRIVATE ${libraries})
  endif()
  get_target_property(sources ${member} SOURCES)
  list(REMOVE_ITEM sources ${stub})
  if(sources)
    target_sources(${group} PRIVATE ${sources})
    # Compiled in the group only: the stand-in target lacks the group's
    # include folders and libraries, so building the test by name failed.
    set_property(TARGET ${member} PROPERTY SOURCES ${stub})
  endif()
  get_target_property(needs ${member} MANUALLY_ADDED_DEPENDENCIES)
  if(needs)
    add_dependencies(${group} ${needs})
  endif()
  add_dependencies(${member} ${group})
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
# (TIMEOUT then bounds one test); LAUNCHER does not apply to it. With
# VARIANTS, EACH registers every test once per variant, named
# <name>.<variant>.<suite>.<test>, the variant in QUELVO_TEST_VARIANT.
function(quelvo_live_test name)
  cmake_parse_arguments(Q "EACH" "TIMEOUT" "SOURCES;DEPS;LABELS;LAUNCHER;VARIANTS" ${ARGN})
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
    if(NOT Q_VARIANTS)
      gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_PREFIX "${name}."
        PROPERTIES TIMEOUT ${Q_TIMEOUT} RESOURCE_LOCK quelvo_live)
    endif()
    foreach(variant IN LISTS Q_VARIANTS)
      gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_PREFIX "${name}.${variant}."
        PROPERTIES TIMEOUT ${Q_TIMEOUT} RESOURCE_LOCK quelvo_live ENVIRONMENT QUELVO_TEST_VARIANT=${variant})
    endforeach()
    return()
  endif()
  add_test(NAME ${name} COMMAND ${Q_LAUNCHER} $<TARGET_FILE:${name}> --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${Q_TIMEOUT} LABELS "${Q_LABELS};live" RESOURCE_LOCK quelvo_live)
endfunction()

# quelvo_random_programmer(name SOURCES ... DEPS ... LABEL l TIMEOUT t FINDINGS dir)
# A random programmer is an executable of its own, so that scripts/model runs
# it alone for as long as asked. CI runs its fixed seeds (label "model") and
# replays every call list kept in FINDINGS (label "findings").
function(quelvo_random_programmer name)
  cmake_parse_arguments(Q "" "LABEL;TIMEOUT;FINDINGS" "SOURCES;DEPS" ${ARGN})
  add_executable(${name})
  quelvo_test_sources(${name} ${Q_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${Q_DEPS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE QUELVO_FINDINGS_DIR="${CMAKE_CURRENT_SOURCE_DIR}/${Q_FINDINGS}")
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1 --gtest_filter=TheRandomProgrammer.*)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${Q_TIMEOUT} LABELS "${Q_LABEL};model")
  string(REPLACE "test_model_" "test_findings_" findings ${name})
  add_test(NAME ${findings} COMMAND ${name} --gtest_brief=1 --gtest_filter=TheFindings.*)
  # The corpus grows with every finding kept, so its replay gets the time
  # the fixed seeds get rather than a fixed limit it would outgrow.
  set_tests_properties(${findings} PROPERTIES TIMEOUT ${Q_TIMEOUT} LABELS "${Q_LABEL};findings")
endfunction()
