#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// How each value type is transferred. Every trait gives the type name used in
// type trees and one Transfer (value, transfer) that the transfer kinds call;
// the constants let the kinds pick fast paths:
//   kIsPlainRecord          memory layout equals stream layout (arrays move with one copy)
//   kMightContainReference  the remap transfer has to visit it
//   kIsByteSized            arrays of it are followed by Align
//   kIsVectorLike           its type-tree node is flagged kMetaVectorLike

// A compound record declares its type name and its field-transfer template
// (place it in a public section):
//     struct SubMeshLike { UInt32 first; ...; DECLARE_SERIALIZED_RECORD(SubMeshLike) };
//     template<class TransferFunction> void SubMeshLike::Transfer(TransferFunction& transfer) { transfer.Transfer(first, "first"); ... }
#define DECLARE_SERIALIZED_RECORD(TypeName) \
    static const char* GetTypeString() { return #TypeName; } \
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

// A record made only of numbers, without padding, whose fields are transferred in memory order.
#define DECLARE_SERIALIZED_PLAIN_RECORD(TypeName) \
    DECLARE_SERIALIZED_RECORD(TypeName) \
    static constexpr bool kSerializedPlainRecord = true;

template<class T, class Enable = void>
struct SerializeTraits
{
    static const char* GetTypeString() { return T::GetTypeString(); }
    static constexpr bool kIsPlainRecord = requires { requires T::kSerializedPlainRecord; };
    // A record of values only declares kSerializedWithoutReferences, so the remap passes over it.
    static constexpr bool kMightContainReference = !kIsPlainRecord && !requires { requires T::kSerializedWithoutReferences; };
    static constexpr bool kIsByteSized = false;
    static constexpr bool kIsVectorLike = requires { requires T::kSerializedVectorLike; };

    template<class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer) { data.Transfer(transfer); }
};

template<class T>
struct BasicSerializeTraits
{
    static constexpr bool kIsPlainRecord = true;
    static constexpr bool kMightContainReference = false;
    static constexpr bool kIsByteSized = sizeof(T) == 1;
    static constexpr bool kIsVectorLike = false;

    template<class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer) { transfer.TransferBasicData(data); }
};

#define CORVID_BASIC_SERIALIZE_TRAITS(Type, Name) \
    template<> struct SerializeTraits<Type> : BasicSerializeTraits<Type> { static const char* GetTypeString() { return Name; } };
CORVID_BASIC_SERIALIZE_TRAITS(float, "float")
CORVID_BASIC_SERIALIZE_TRAITS(double, "double")
CORVID_BASIC_SERIALIZE_TRAITS(int32_t, "int")
CORVID_BASIC_SERIALIZE_TRAITS(uint32_t, "unsigned int")
CORVID_BASIC_SERIALIZE_TRAITS(int16_t, "SInt16")
CORVID_BASIC_SERIALIZE_TRAITS(uint16_t, "UInt16")
CORVID_BASIC_SERIALIZE_TRAITS(uint8_t, "UInt8")
CORVID_BASIC_SERIALIZE_TRAITS(char, "char")
#undef CORVID_BASIC_SERIALIZE_TRAITS

// A stored bool byte other than 0 or 1 must not become an invalid bool, so
// bools are never block-copied.
template<>
struct SerializeTraits<bool> : BasicSerializeTraits<bool>
{
    static const char* GetTypeString() { return "bool"; }
    static constexpr bool kIsPlainRecord = false;
};

// Enumerations are stored as "int".
template<class T>
struct SerializeTraits<T, std::enable_if_t<std::is_enum_v<T>>>
{
    static_assert(sizeof(T) == 4, "serialized enumerations are 4 bytes");
    static const char* GetTypeString() { return "int"; }
    static constexpr bool kIsPlainRecord = false;
    static constexpr bool kMightContainReference = false;
    static constexpr bool kIsByteSized = false;
    static constexpr bool kIsVectorLike = false;

    template<class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer)
    {
        int32_t value = static_cast<int32_t>(data);
        transfer.TransferBasicData(value);
        if constexpr (TransferFunction::IsReading())
            data = static_cast<T>(value);
    }
};

template<class Tr, class A>
struct SerializeTraits<std::basic_string<char, Tr, A>>
{
    static const char* GetTypeString() { return "string"; }
    static constexpr bool kIsPlainRecord = false;
    static constexpr bool kMightContainReference = false;
    static constexpr bool kIsByteSized = false;
    static constexpr bool kIsVectorLike = false;

    template<class TransferFunction>
    static void Transfer(std::basic_string<char, Tr, A>& data, TransferFunction& transfer) { transfer.TransferString(data); }
};

// Base for containers stored as "vector": a count, then the elements.
// Containers of other subsystems specialize SerializeTraits from it.
template<class Container>
struct ArraySerializeTraits
{
    typedef typename Container::value_type value_type;
    static const char* GetTypeString() { return "vector"; }
    static constexpr bool kIsPlainRecord = false;
    static constexpr bool kMightContainReference = SerializeTraits<value_type>::kMightContainReference;
    static constexpr bool kIsByteSized = false;
    static constexpr bool kIsVectorLike = false;

    template<class TransferFunction>
    static void Transfer(Container& data, TransferFunction& transfer) { transfer.TransferSTLStyleArray(data); }
    // New elements are value-initialised.
    static void Resize(Container& data, size_t count) { data.resize(count); }
};

template<class T, class A>
struct SerializeTraits<std::vector<T, A>> : ArraySerializeTraits<std::vector<T, A>>
{
    static_assert(!std::is_same_v<T, bool>, "std::vector<bool> has no element storage to transfer");
};

// Containers that can refer to memory they do not own specialize this, so
// that byte arrays in resource images are not copied:
//     static constexpr bool kSupported = true;
//     static void Assign(Container& data, value_type* elements, size_t count);
template<class Container>
struct ExternalArrayAssign
{
    static constexpr bool kSupported = false;
};

template<class First, class Second>
struct SerializeTraits<std::pair<First, Second>>
{
    static const char* GetTypeString() { return "pair"; }
    static constexpr bool kIsPlainRecord = false;
    static constexpr bool kMightContainReference = SerializeTraits<First>::kMightContainReference || SerializeTraits<Second>::kMightContainReference;
    static constexpr bool kIsByteSized = false;
    static constexpr bool kIsVectorLike = false;

    template<class TransferFunction>
    static void Transfer(std::pair<First, Second>& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.first, "first");
        transfer.Transfer(data.second, "second");
    }
};

// Element type as stored: a map's pairs with a mutable key.
template<class Container>
struct AssociativeElement { typedef typename Container::value_type type; };
template<class K, class V, class C, class A>
struct AssociativeElement<std::map<K, V, C, A>> { typedef std::pair<K, V> type; };

template<class Container, const char* const* Name>
struct AssociativeSerializeTraits
{
    static const char* GetTypeString() { return *Name; }
    static constexpr bool kIsPlainRecord = false;
    static constexpr bool kMightContainReference = SerializeTraits<typename AssociativeElement<Container>::type>::kMightContainReference;
    static constexpr bool kIsByteSized = false;
    static constexpr bool kIsVectorLike = false;

    template<class TransferFunction>
    static void Transfer(Container& data, TransferFunction& transfer) { transfer.TransferSTLStyleAssociative(data); }
};

inline constexpr const char* kMapTypeName = "map";
inline constexpr const char* kSetTypeName = "set";

template<class K, class V, class C, class A>
struct SerializeTraits<std::map<K, V, C, A>> : AssociativeSerializeTraits<std::map<K, V, C, A>, &kMapTypeName>
{
};

template<class K, class C, class A>
struct SerializeTraits<std::set<K, C, A>> : AssociativeSerializeTraits<std::set<K, C, A>, &kSetTypeName>
{
};
