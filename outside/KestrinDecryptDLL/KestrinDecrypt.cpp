/*
 * Turns files into and out of one container: four magic bytes, an 8-byte random IV, then the
 * DES-CBC cipher text of the content with PKCS#7 padding. The key is the first eight bytes of the
 * SHA-256 of a key text, with parity fixed. DES_EncodeVector builds the whole container in memory
 * and writes it at once. DES_EncryptVector and DES_EncryptVectorWhile read one back through
 * decodeFile in 64 KiB chunks, checking the header and sizes before the target is created, and
 * removing a partly written target on any later failure. The While form asks a caller's callback
 * before each chunk whether to go on.
 */
#include "KestrinDecrypt.h"

#include <nettle/cbc.h>
#include <nettle/des.h>
#include <nettle/sha2.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr char kMagic[4] = {'K', 'D', 'V', '1'};
constexpr std::size_t kBlock = DES_BLOCK_SIZE;
// Because the chunk is a whole number of blocks, every chunk but the last decrypts on block
// boundaries, and only the last one can hold the padding.
constexpr std::size_t kChunk = 64 * 1024; // a whole number of blocks
using Bytes = std::string;

// An empty file reads as success with empty content; only a stream error counts as failure.
bool readFile(const char* path, Bytes& content) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Success is judged after close, so an error that shows only when the buffer is flushed still
// fails the write.
bool writeFile(const char* path, const Bytes& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    return static_cast<bool>(out);
}

// Only the first DES_KEY_SIZE bytes of the digest become the key, so every key text maps to one
// fixed 8-byte key.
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

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The plain text of the last block ends in its PKCS#7 padding; 0 when it does not.
std::size_t paddingOf(const std::uint8_t* lastBlock) {
    // For example, a last byte of 3 needs bytes 5, 6 and 7 all to be 3, giving 3. A last byte of 0
    // or above 8 gives 0, and decodeChunks then rejects the file.
    const std::size_t padding = lastBlock[kBlock - 1];
    if (padding == 0 || padding > kBlock)
        return 0;
    for (std::size_t i = kBlock - padding; i < kBlock; ++i) {
        if (lastBlock[i] != padding)
            return 0;
    }
    return padding;
}

struct Stop {
    int (*carryOn)(void*);
    void* context;
    // With no callback the decode never stops early; with one, a return of 0 stops it.
    bool now() const { return carryOn && carryOn(context) == 0; }
};

bool decodeChunks(std::FILE* in, std::FILE* out, des_ctx& context, std::uint8_t* iv, std::uintmax_t cipherSize,
                  std::vector<std::uint8_t>& cipher, std::vector<std::uint8_t>& plain, Stop stop) {
    for (std::uintmax_t left = cipherSize; left > 0;) {
        if (stop.now())
            return false;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uintmax_t>(left, cipher.size()));
        // A short read means the file shrank after it was measured, and the decode fails.
        if (std::fread(cipher.data(), 1, n, in) != n)
            return false;
        // cbc_decrypt leaves the last cipher block in iv, so the next chunk continues the same
        // chain as if the whole file had been decrypted at once.
        cbc_decrypt(&context, reinterpret_cast<nettle_cipher_func*>(des_decrypt), kBlock, iv, n, plain.data(),
                    cipher.data());
        left -= n;
        std::size_t keep = n;
        // Chunks before the last are already written by now, so a bad padding here depends on
        // decodeFile removing the target.
        if (left == 0) {
            const std::size_t padding = paddingOf(plain.data() + n - kBlock);
            if (padding == 0)
                return false;
            keep -= padding;
        }
        if (std::fwrite(plain.data(), 1, keep, out) != keep)
            return false;
    }
    return true;
}

// Decodes in chunks, so a picture of any size needs only the chunk buffers.
bool decodeFile(const char* source, const char* key, const char* target, Stop stop) {
    // Opened and measured through the C library, which takes narrow names as the
    // interface gives them (the ANSI code page on Windows), as std::filesystem does not.
    File in(std::fopen(source, "rb"));
    if (!in || std::fseek(in.get(), 0, SEEK_END) != 0)
        return false;
    const long end = std::ftell(in.get());
    const std::size_t headerSize = sizeof kMagic + kBlock;
    if (end < 0 || std::fseek(in.get(), 0, SEEK_SET) != 0)
        return false;
    const auto size = static_cast<std::uintmax_t>(end);
    // The header is 12 bytes and at least one block must follow. A 36-byte file gives 24 bytes of
    // cipher text, three blocks, and passes; 35 or 12 bytes are refused before anything is
    // written.
    if (size < headerSize + kBlock || (size - headerSize) % kBlock != 0)
        return false;
    std::array<std::uint8_t, headerSize> header{};
    if (std::fread(header.data(), 1, header.size(), in.get()) != header.size() ||
        std::memcmp(header.data(), kMagic, sizeof kMagic) != 0)
        return false;
    des_ctx context;
    if (!makeKey(key, context))
        return false;
    std::vector<std::uint8_t> cipher(kChunk), plain(kChunk);
    // The target is opened only after the header and key have passed, so a refused source creates
    // no file.
    File out(std::fopen(target, "wb"));
    if (!out)
        return false;
    std::uint8_t* iv = header.data() + sizeof kMagic;
    // release() hands the close to fclose, so its result, including a failed final flush, decides
    // success and the file is not closed twice.
    if (decodeChunks(in.get(), out.get(), context, iv, size - headerSize, cipher, plain, stop) &&
        std::fclose(out.release()) == 0)
        return true;
    out.reset();
    std::remove(target);
    return false;
}

} // namespace

int DES_EncryptVector(const char* source, const char* key, const char* target) {
    return DES_EncryptVectorWhile(source, key, target, nullptr, nullptr);
}

int DES_EncryptVectorWhile(const char* source, const char* key, const char* target, int (*carryOn)(void* context),
                           void* context) {
    if (!source || !key || !target)
        return 0;
    try {
        return decodeFile(source, key, target, Stop{carryOn, context}) ? 1 : 0;
    } catch (...) {
        return 0; // thrown before the target was opened; nothing may leave a C function
    }
}

int DES_EncodeVector(const char* source, const char* key, const char* target) {
    if (!source || !key || !target)
        return 0;
    Bytes plain;
    des_ctx context;
    if (!readFile(source, plain) || !makeKey(key, context))
        return 0;
    // Padding is always 1 to 8 bytes: 20 bytes of content get 4 bytes of value 4, and 16 bytes get
    // a whole extra block of 8s. The 36-byte result then decodes back to 20.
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
