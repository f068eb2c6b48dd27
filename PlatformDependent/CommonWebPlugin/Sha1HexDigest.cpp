/*
 * Hashes the bytes in one OpenSSL call and returns an empty string if that call fails.
 */
#include "PlatformDependent/CommonWebPlugin/Sha1HexDigest.h"
#include <openssl/evp.h>
#include <cstdio>

std::string Sha1HexDigest(const void* bytes, size_t count)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes, count, digest, &length, EVP_sha1(), nullptr) != 1)
        return std::string();
    std::string text;
    // Two digits and snprintf's NUL; byte 10 becomes "0a".
    char pair[3];
    for (unsigned int i = 0; i < length; ++i)
    {
        snprintf(pair, sizeof(pair), "%02x", digest[i]);
        text += pair;
    }
    return text;
}
