/*
 * Captures the variable's earlier state on construction and puts it back on destruction.
 */
#pragma once
// Sets or unsets (null) an environment variable for its lifetime.

#include <cstdlib>
#include <string>

class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name)
    {
        const char* saved = std::getenv(name);
        // Kept apart from the text, so a set but empty variable comes back empty, not unset.
        had_ = saved != nullptr;
        if (had_) saved_ = saved;
        Set(value);
    }
    ~ScopedVariable() { Set(had_ ? saved_.c_str() : nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    void Set(const char* value) const
    {
        if (value != nullptr) {
            setenv(name_, value, 1);
        } else {
            unsetenv(name_);
        }
    }
    // Only the pointer is kept: the name must outlive this object.
    const char* name_;
    std::string saved_;
    bool had_ = false;
};
