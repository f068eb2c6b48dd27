#pragma once
#include <array>
#include <cstring>
#include <map>
#include <memory>

// One state object per distinct descriptor. Keys compare as unsigned bytes over
// the whole record, padding included, so descriptors must start zero-filled.
template<class Desc, class State>
class StateObjectCache
{
public:
    // The stored object for the descriptor, made by make(desc) on first request.
    template<class MakeState>
    State* FindOrCreate(const Desc& desc, MakeState make)
    {
        // The key is a byte copy: a member-wise copy of the descriptor need not keep its padding.
        Key key;
        std::memcpy(key.data(), &desc, sizeof(Desc));
        auto found = m_States.find(key);
        if (found != m_States.end())
            return found->second.get();
        std::unique_ptr<State> state = make(desc);
        State* result = state.get();
        m_States.emplace(key, std::move(state));
        return result;
    }

    size_t Size() const { return m_States.size(); }

private:
    // std::array compares its unsigned bytes lexicographically, as memcmp does.
    typedef std::array<unsigned char, sizeof(Desc)> Key;
    std::map<Key, std::unique_ptr<State>> m_States;
};
