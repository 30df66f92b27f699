#pragma once

// Lanes of doubles: the one vector type the stereo path's kernel is written in, with the few
// operations it needs. Only these operations look at the instruction set, where it has a form
// the kernel depends on (fused multiply-adds, whose rounding and chain lengths are chosen
// rather than left to the compiler; AVX-512's reciprocal; a lane move in one instruction).
// Everything else is the compiler's generic vectors, which GCC and Clang compile for any
// processor: to its vector registers where it has them (SSE2, NEON), to scalar code where not.
//
// Each file that compiles a copy of the kernel includes this with its own instruction set, so
// everything here has internal linkage: copies built for different processors never share code.

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kav::engine::stereo
{
namespace
{
template <int n>
struct VectorOf;
template <>
struct VectorOf<2>
{
    using type = double __attribute__ ((vector_size (16)));
    using memory = double __attribute__ ((vector_size (16), aligned (16), may_alias));
};
template <>
struct VectorOf<4>
{
    using type = double __attribute__ ((vector_size (32)));
    using memory = double __attribute__ ((vector_size (32), aligned (32), may_alias));
};
template <>
struct VectorOf<8>
{
    using type = double __attribute__ ((vector_size (64)));
    using memory = double __attribute__ ((vector_size (64), aligned (64), may_alias));
};

// n doubles side by side; +, -, * and the comparisons work lane by lane.
template <int n>
using Lanes = typename VectorOf<n>::type;

template <typename V>
concept LaneVector = sizeof (V) > sizeof (double) && requires (V v) { v[0] + 1.0; };

template <LaneVector V>
inline constexpr int laneCount = sizeof (V) / sizeof (double);

// The integer lanes of the same shape: what a comparison gives (all bits set where it holds),
// and the bit patterns of the doubles.
template <LaneVector V>
using Bits = decltype (V {} < V {});

template <LaneVector V>
inline V splat (double x) noexcept
{
    V v;
    for (int i = 0; i < laneCount<V>; ++i)
        v[i] = x;
    return v;
}

// From and to memory aligned to the vector's size.
template <LaneVector V>
inline V load (const double* p) noexcept
{
    return *reinterpret_cast<const typename VectorOf<laneCount<V>>::memory*> (p);
}

template <LaneVector V>
inline void store (double* p, V v) noexcept
{
    *reinterpret_cast<typename VectorOf<laneCount<V>>::memory*> (p) = v;
}

template <LaneVector V>
inline V select (Bits<V> where, V a, V b) noexcept
{
    return where ? a : b;
}

template <LaneVector V>
inline V min (V a, V b) noexcept
{
    return a > b ? b : a;
}

template <LaneVector V>
inline V max (V a, V b) noexcept
{
    return a < b ? b : a;
}

template <LaneVector V>
inline V abs (V x) noexcept
{
    return (V) ((Bits<V>) x & (Bits<V> {} + 0x7fffffffffffffffLL));
}

// Whether the comparison held in either lane.
inline bool any (Bits<Lanes<2>> where) noexcept
{
#if defined(__SSE2__)
    return _mm_movemask_pd ((__m128d) where) != 0;
#else
    return (where[0] | where[1]) != 0;
#endif
}

// a b + c and c - a b, fused where the copy has FMA: which product is fused decides how long
// the filters' loop-carried chains are, so it is not left to the compiler.
template <LaneVector V>
inline V mulAdd (V a, V b, V c) noexcept
{
#if defined(__FMA__)
    if constexpr (sizeof (V) == 16)
        return (V) _mm_fmadd_pd ((__m128d) a, (__m128d) b, (__m128d) c);
    else if constexpr (sizeof (V) == 32)
        return (V) _mm256_fmadd_pd ((__m256d) a, (__m256d) b, (__m256d) c);
    else
        return (V) _mm512_fmadd_pd ((__m512d) a, (__m512d) b, (__m512d) c);
#else
    return a * b + c;
#endif
}

// Negation is exact, so this is c - a b with the same rounding, fused or not.
template <LaneVector V>
inline V mulSubFrom (V c, V a, V b) noexcept
{
    return mulAdd (-a, b, c);
}

// num / den. With AVX-512, from the processor's 14-bit reciprocal, one Newton step and a
// correction by the exact residual, within an ulp of the quotient and several times the
// throughput of a vector division.
template <LaneVector V>
inline V divide (V num, V den) noexcept
{
#if defined(__AVX512F__)
    if constexpr (sizeof (V) == 64)
    {
        V y = (V) _mm512_rcp14_pd ((__m512d) den);
        y = y + y * (splat<V> (1.0) - den * y);
        const V q = num * y;
        return q + (num - den * q) * y;
    }
    else
#endif
        return num / den;
}

// Lane moves, for filter sections side by side. The two pairs of lanes as one vector:
inline Lanes<4> join (Lanes<2> low, Lanes<2> high) noexcept { return __builtin_shufflevector (low, high, 0, 1, 2, 3); }
inline Lanes<8> join (Lanes<4> low, Lanes<4> high) noexcept { return __builtin_shufflevector (low, high, 0, 1, 2, 3, 4, 5, 6, 7); }

// Lanes 2k and 2k + 1.
template <int k, LaneVector V>
inline Lanes<2> pair (V v) noexcept
{
    static_assert (2 * k + 1 < laneCount<V>);
#if defined(__AVX__)
    if constexpr (laneCount<V> == 4 && k == 1)
        return (Lanes<2>) _mm256_extractf128_pd ((__m256d) v, 1);
    else
#endif
        return __builtin_shufflevector (v, v, 2 * k, 2 * k + 1);
}

// head in lanes 0 and 1, and the lanes of rest moved up by two: one two-source permute or insert.
inline Lanes<4> shiftIn (Lanes<2> head, Lanes<4> rest) noexcept
{
#if defined(__AVX__)
    return (Lanes<4>) _mm256_insertf128_pd (_mm256_castpd128_pd256 ((__m128d) head), _mm256_castpd256_pd128 ((__m256d) rest), 1);
#else
    return join (head, pair<0> (rest));
#endif
}

inline Lanes<8> shiftIn (Lanes<2> head, Lanes<8> rest) noexcept
{
#if defined(__AVX512F__)
    return (Lanes<8>) _mm512_permutex2var_pd (_mm512_castpd128_pd512 ((__m128d) head), _mm512_set_epi64 (13, 12, 11, 10, 9, 8, 1, 0),
                                              (__m512d) rest);
#else
    return join (join (head, pair<0> (rest)), join (pair<1> (rest), pair<2> (rest)));
#endif
}
} // namespace
} // namespace kav::engine::stereo
