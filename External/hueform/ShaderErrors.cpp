/*
 * Collects a shader's problem reports in a sorted set, answers whether one of them is an error,
 * and drops the transient ones.
 */
#include "External/hueform/ShaderErrors.h"

void ShaderErrors::AddError(const std::string& message, int line, bool warning, bool persistent)
{
    ShaderError error;
    error.message = message;
    error.line = line;
    error.warning = warning;
    error.persistent = persistent;
    m_Errors.insert(error);
}

bool ShaderErrors::HasErrors() const
{
    for (const ShaderError& error : m_Errors)
        if (!error.warning)
            return true;
    return false;
}

void ShaderErrors::RemoveTransient()
{
    for (ErrorSet::iterator it = m_Errors.begin(); it != m_Errors.end();)
    {
        // Erase returns the next iterator, so the loop header must not advance as well.
        if (it->persistent)
            ++it;
        else
            it = m_Errors.erase(it);
    }
}
