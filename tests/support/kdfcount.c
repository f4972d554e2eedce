/* Preloaded into a program under measure: writes one line to standard error for every PBKDF2 key
 * derivation through OpenSSL (SQLCipher derives the database key with PKCS5_PBKDF2_HMAC_SHA1 or
 * PKCS5_PBKDF2_HMAC), with its rounds and the time it took, then hands the call on. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <time.h>

typedef struct evp_md_st EVP_MD;
typedef int (*pbkdf2_fn)(const char*, int, const unsigned char*, int, int, const EVP_MD*, int, unsigned char*);
typedef int (*pbkdf2_sha1_fn)(const char*, int, const unsigned char*, int, int, int, unsigned char*);

static double nowMs(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec * 1e3 + (double)ts.tv_nsec / 1e6;
}

int PKCS5_PBKDF2_HMAC(const char* pass, int passlen, const unsigned char* salt, int saltlen, int iter,
                      const EVP_MD* digest, int keylen, unsigned char* out) {
  static pbkdf2_fn real;
  if (!real) real = (pbkdf2_fn)dlsym(RTLD_NEXT, "PKCS5_PBKDF2_HMAC");
  if (!real) return 0;
  const double start = nowMs();
  const int rc = real(pass, passlen, salt, saltlen, iter, digest, keylen, out);
  fprintf(stderr, "kdf: PKCS5_PBKDF2_HMAC rounds=%d %.2f ms\n", iter, nowMs() - start);
  return rc;
}

int PKCS5_PBKDF2_HMAC_SHA1(const char* pass, int passlen, const unsigned char* salt, int saltlen, int iter, int keylen,
                           unsigned char* out) {
  static pbkdf2_sha1_fn real;
  if (!real) real = (pbkdf2_sha1_fn)dlsym(RTLD_NEXT, "PKCS5_PBKDF2_HMAC_SHA1");
  if (!real) return 0;
  const double start = nowMs();
  const int rc = real(pass, passlen, salt, saltlen, iter, keylen, out);
  fprintf(stderr, "kdf: PKCS5_PBKDF2_HMAC_SHA1 rounds=%d %.2f ms\n", iter, nowMs() - start);
  return rc;
}
