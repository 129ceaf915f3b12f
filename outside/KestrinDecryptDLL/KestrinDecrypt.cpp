#include "KestrinDecrypt.h"

#include <nettle/cbc.h>
#include <nettle/des.h>
#include <nettle/sha2.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace {

constexpr char kMagic[4] = {'K', 'D', 'V', '1'};
constexpr std::size_t kBlock = DES_BLOCK_SIZE;
using Bytes = std::string;

bool readFile(const char* path, Bytes& content) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool writeFile(const char* path, const Bytes& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    return static_cast<bool>(out);
}

bool makeKey(const char* keyText, des_ctx& context) {
    std::array<std::uint8_t, SHA256_DIGEST_SIZE> digest{};
    sha256_ctx hash;
    sha256_init(&hash);
    sha256_update(&hash, std::strlen(keyText), reinterpret_cast<const std::uint8_t*>(keyText));
    sha256_digest(&hash, digest.size(), digest.data());
    des_fix_parity(DES_KEY_SIZE, digest.data(), digest.data());
    // A weak key is rejected by nettle; the derived key is then unusable.
    return des_set_key(&context, digest.data()) == 1;
}

std::uint8_t* bytes(Bytes& text) {
    return reinterpret_cast<std::uint8_t*>(text.data());
}

} // namespace

int DES_EncryptVector(const char* source, const char* key, const char* target) {
    if (!source || !key || !target)
        return 0;
    Bytes encoded;
    if (!readFile(source, encoded))
        return 0;
    const std::size_t headerSize = sizeof kMagic + kBlock;
    if (encoded.size() < headerSize + kBlock || (encoded.size() - headerSize) % kBlock != 0 ||
        std::memcmp(encoded.data(), kMagic, sizeof kMagic) != 0)
        return 0;
    des_ctx context;
    if (!makeKey(key, context))
        return 0;
    Bytes iv = encoded.substr(sizeof kMagic, kBlock);
    Bytes plain(encoded.size() - headerSize, '\0');
    cbc_decrypt(&context, reinterpret_cast<nettle_cipher_func*>(des_decrypt), kBlock, bytes(iv), plain.size(),
                bytes(plain), reinterpret_cast<const std::uint8_t*>(encoded.data()) + headerSize);
    const std::size_t padding = static_cast<std::uint8_t>(plain.back());
    if (padding == 0 || padding > kBlock)
        return 0;
    for (std::size_t i = plain.size() - padding; i < plain.size(); ++i) {
        if (static_cast<std::uint8_t>(plain[i]) != padding)
            return 0;
    }
    plain.resize(plain.size() - padding);
    return writeFile(target, plain) ? 1 : 0;
}

int DES_EncodeVector(const char* source, const char* key, const char* target) {
    if (!source || !key || !target)
        return 0;
    Bytes plain;
    des_ctx context;
    if (!readFile(source, plain) || !makeKey(key, context))
        return 0;
    const std::size_t padding = kBlock - plain.size() % kBlock;
    plain.append(padding, static_cast<char>(padding));
    Bytes iv(kBlock, '\0');
    std::random_device random;
    for (char& byte : iv)
        byte = static_cast<char>(random());
    Bytes encoded(kMagic, sizeof kMagic);
    encoded += iv;
    Bytes cipher(plain.size(), '\0');
    cbc_encrypt(&context, reinterpret_cast<nettle_cipher_func*>(des_encrypt), kBlock, bytes(iv), plain.size(),
                bytes(cipher), bytes(plain));
    encoded += cipher;
    return writeFile(target, encoded) ? 1 : 0;
}
