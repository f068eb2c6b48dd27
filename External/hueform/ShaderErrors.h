#pragma once
#include <set>
#include <string>

// One problem found in a shader's text.
struct ShaderError
{
    std::string message;
    std::string file;
    int line = -1;          // -1 (or 0) when it concerns the whole shader
    bool warning = false;
    bool persistent = false; // survives the clearing at the start of each parse
};

// The reports of a shader's front end, ordered by line and then by message;
// a report whose line and message are already present is dropped, so the first
// one keeps its flags.
class ShaderErrors
{
public:
    struct Order
    {
        bool operator()(const ShaderError& a, const ShaderError& b) const
        {
            if (a.line != b.line)
                return a.line < b.line;
            return a.message < b.message;
        }
    };
    typedef std::set<ShaderError, Order> ErrorSet;

    void AddError(const std::string& message, int line, bool warning, bool persistent);
    // True when any report is an error rather than a warning.
    bool HasErrors() const;
    void RemoveTransient();

    const ErrorSet& GetErrors() const { return m_Errors; }
    bool IsEmpty() const { return m_Errors.empty(); }
    void Clear() { m_Errors.clear(); }

private:
    ErrorSet m_Errors;
};
