#pragma once

// Encoded picture files.
//
// Format: the 4 magic bytes "KDV1", an 8-byte initialisation vector, then the
// picture encrypted with DES in CBC mode with PKCS#7 padding (a whole number
// of 8-byte blocks, at least one). The DES key is the first 8 bytes of the
// SHA-256 of the key text, with odd parity set.

#if defined(_WIN32)
#define KESTRINDECRYPT_API extern "C" __declspec(dllexport)
#else
#define KESTRINDECRYPT_API extern "C" __attribute__((visibility("default")))
#endif

// Decodes the encoded file `source` into `target`. 1 on success; 0 when the
// source cannot be read or is not in the format, and then no target is written.
KESTRINDECRYPT_API int DES_EncryptVector(const char* source, const char* key, const char* target);

// Decodes as DES_EncryptVector does, in chunks of 64 KiB, and asks
// `carryOn(context)` before each; when it answers 0 the decoding stops with
// result 0 and no target. A null `carryOn` never stops it.
KESTRINDECRYPT_API int DES_EncryptVectorWhile(const char* source, const char* key, const char* target,
                                              int (*carryOn)(void* context), void* context);

// The matching encoder (for panel simulators and tests): writes `target` in
// the format above. 1 on success.
KESTRINDECRYPT_API int DES_EncodeVector(const char* source, const char* key, const char* target);
