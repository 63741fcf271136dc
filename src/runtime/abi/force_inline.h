#ifndef HALVEX_RUNTIME_FORCE_INLINE_H
#define HALVEX_RUNTIME_FORCE_INLINE_H
/* For the inline fast paths of translated code: RUNTIME_INLINE is inlined
 * even into the largest routines, where the compiler's own growth limits
 * would otherwise leave out-of-line copies; branch hints where the compiler
 * takes them. C (also tcc) and C++. */

#if defined(__GNUC__)
#define RUNTIME_INLINE static inline __attribute__((always_inline))
#define RUNTIME_LIKELY(x) __builtin_expect(!!(x), 1)
#define RUNTIME_UNLIKELY(x) __builtin_expect(!!(x), 0)
#else
#define RUNTIME_INLINE static inline
#define RUNTIME_LIKELY(x) (x)
#define RUNTIME_UNLIKELY(x) (x)
#endif

#endif
