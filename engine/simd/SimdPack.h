// Eight lanes of doubles or floats built from the native vectors of one instruction set.
//
// Included by each kernel source inside an anonymous namespace of its own, after it has named
// its native vector types, so that every instruction set gets its own copy of each function and
// the linker can never substitute one set's code for another's.
//
// Only plain IEEE operations are used (no fused multiply-add: the build disables contraction),
// so each lane computes bit for bit what the same scalar expression computes.

constexpr double roundingMagic = 6755399441055744.0; // 1.5 * 2^52: (x + it) - it rounds x to an integer

template <typename Vector>
using LaneType = std::remove_cv_t<std::remove_reference_t<decltype(std::declval<Vector>()[0])>>;

template <typename Vector>
struct Pack
{
    using Scalar = LaneType<Vector>;
    using MaskVector = decltype(Vector {} < Vector {});
    static constexpr int width = int(sizeof(Vector) / sizeof(Scalar));
    static constexpr int count = numLanes / width;
    static_assert(count * width == numLanes);

    Vector v[count];

    static Pack splat(Scalar x) noexcept
    {
        Pack p;
        for (auto& vector : p.v)
            vector = broadcast(x, std::make_index_sequence<width> {});
        return p;
    }

    // Vector by vector, each one unaligned instruction. (A copy of the whole pack would go by
    // pieces smaller than a vector, through the stack, and each vector read of them would wait
    // for the pieces' writes to leave the store buffer.)
    static Pack load(const Scalar* from) noexcept
    {
        Pack p;
        for (int k = 0; k < count; ++k)
            p.v[k] = *reinterpret_cast<const UnalignedVector*>(from + k * width);
        return p;
    }

    void store(Scalar* to) const noexcept
    {
        for (int k = 0; k < count; ++k)
            *reinterpret_cast<UnalignedVector*>(to + k * width) = v[k];
    }

private:
    // The vector as it may lie in memory: aligned only as its lanes, and aliasing them.
    typedef Vector UnalignedVector __attribute__((aligned(alignof(Scalar)), may_alias));

    // One vector with x in every lane, written so that the compiler broadcasts it in one instruction.
    template <std::size_t... lane>
    static Vector broadcast(Scalar x, std::index_sequence<lane...>) noexcept
    {
        return Vector { (static_cast<void>(lane), x)... };
    }
};

// Applies an operation native vector by native vector: r.v[k] = operation(a.v[k], b.v[k]).
template <typename Result, typename V, typename Operation>
inline Pack<Result> eachVector(const Pack<V>& a, const Pack<V>& b, Operation operation) noexcept
{
    Pack<Result> r;
    for (int k = 0; k < Pack<V>::count; ++k)
        r.v[k] = operation(a.v[k], b.v[k]);
    return r;
}

// clang-format off
template <typename V> inline Pack<V> operator+(const Pack<V>& a, const Pack<V>& b) noexcept { return eachVector<V>(a, b, [](V x, V y) { return x + y; }); }
template <typename V> inline Pack<V> operator-(const Pack<V>& a, const Pack<V>& b) noexcept { return eachVector<V>(a, b, [](V x, V y) { return x - y; }); }
template <typename V> inline Pack<V> operator*(const Pack<V>& a, const Pack<V>& b) noexcept { return eachVector<V>(a, b, [](V x, V y) { return x * y; }); }
template <typename V> inline Pack<V> operator/(const Pack<V>& a, const Pack<V>& b) noexcept { return eachVector<V>(a, b, [](V x, V y) { return x / y; }); }
template <typename V> inline Pack<V> operator&(const Pack<V>& a, const Pack<V>& b) noexcept { return eachVector<V>(a, b, [](V x, V y) { return x & y; }); }
template <typename V> inline Pack<V> operator|(const Pack<V>& a, const Pack<V>& b) noexcept { return eachVector<V>(a, b, [](V x, V y) { return x | y; }); }

template <typename V> inline Pack<V> operator+(const Pack<V>& a, typename Pack<V>::Scalar s) noexcept { return a + Pack<V>::splat(s); }
template <typename V> inline Pack<V> operator-(const Pack<V>& a, typename Pack<V>::Scalar s) noexcept { return a - Pack<V>::splat(s); }
template <typename V> inline Pack<V> operator*(const Pack<V>& a, typename Pack<V>::Scalar s) noexcept { return a * Pack<V>::splat(s); }
template <typename V> inline Pack<V> operator-(typename Pack<V>::Scalar s, const Pack<V>& a) noexcept { return Pack<V>::splat(s) - a; }
template <typename V> inline Pack<V> operator*(typename Pack<V>::Scalar s, const Pack<V>& a) noexcept { return Pack<V>::splat(s) * a; }
template <typename V> inline Pack<V> operator+(typename Pack<V>::Scalar s, const Pack<V>& a) noexcept { return Pack<V>::splat(s) + a; }
// clang-format on

template <typename V>
inline Pack<V> operator-(const Pack<V>& a) noexcept
{
    Pack<V> r;
    for (int k = 0; k < Pack<V>::count; ++k)
        r.v[k] = -a.v[k];
    return r;
}

// Bitwise not, for masks.
template <typename M>
inline Pack<M> operator~(const Pack<M>& a) noexcept
{
    Pack<M> r;
    for (int k = 0; k < Pack<M>::count; ++k)
        r.v[k] = ~a.v[k];
    return r;
}

template <typename V>
using MaskOf = Pack<typename Pack<V>::MaskVector>;

// clang-format off
template <typename V> inline MaskOf<V> operator<(const Pack<V>& a, const Pack<V>& b) noexcept { return eachVector<typename Pack<V>::MaskVector>(a, b, [](V x, V y) { return x < y; }); }
template <typename V> inline MaskOf<V> operator>(const Pack<V>& a, const Pack<V>& b) noexcept { return eachVector<typename Pack<V>::MaskVector>(a, b, [](V x, V y) { return x > y; }); }
template <typename V> inline MaskOf<V> operator>=(const Pack<V>& a, const Pack<V>& b) noexcept { return eachVector<typename Pack<V>::MaskVector>(a, b, [](V x, V y) { return x >= y; }); }
template <typename V> inline MaskOf<V> operator==(const Pack<V>& a, const Pack<V>& b) noexcept { return eachVector<typename Pack<V>::MaskVector>(a, b, [](V x, V y) { return x == y; }); }
// clang-format on

// Lane by lane: a where the mask is set, else b.
template <typename V>
inline Pack<V> select(const MaskOf<V>& mask, const Pack<V>& a, const Pack<V>& b) noexcept
{
    Pack<V> r;
    for (int k = 0; k < Pack<V>::count; ++k)
        r.v[k] = mask.v[k] ? a.v[k] : b.v[k];
    return r;
}

// base[index] in each lane, one load a lane: for sets without a gather instruction.
template <typename V>
inline Pack<V> gatherByLoads(const LaneType<V>* base, const MaskOf<V>& index) noexcept
{
    LaneType<typename Pack<V>::MaskVector> lanes[numLanes];
    LaneType<V> values[numLanes];
    index.store(lanes);
    for (int i = 0; i < numLanes; ++i)
        values[i] = base[lanes[i]];
    return Pack<V>::load(values);
}

// The mask with lane i set where bit i of bits is set.
template <typename V>
inline MaskOf<V> maskFromBits(unsigned bits) noexcept
{
    LaneType<typename Pack<V>::MaskVector> lanes[numLanes];
    for (int i = 0; i < numLanes; ++i)
        lanes[i] = ((bits >> i) & 1u) != 0 ? -1 : 0;
    return MaskOf<V>::load(lanes);
}
