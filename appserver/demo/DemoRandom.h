#pragma once
// Deterministic random source for the demo data.
//
// The demo store must come out byte-identical for the same seed on every machine and compiler,
// so this does not use <random>'s distributions (their algorithms are implementation-defined).
// The generator is SplitMix64; ranges are mapped with a 128-bit multiply.

#include <QtGlobal>

#include <initializer_list>

namespace qd::server {

class DemoRandom {
public:
    /// A stream seeded with `seed`.
    explicit DemoRandom(quint64 seed);

    /// An independent stream for one entity: the same (seed, domain, index) always gives the
    /// same stream, so entities can be generated in any order or regenerated later.
    static DemoRandom derive(quint64 seed, quint64 domain, quint64 index);

    /// Next raw 64-bit value.
    quint64 next();

    /// Uniform integer in [lo, hi] (both inclusive). Returns lo when hi <= lo.
    int range(int lo, int hi);

    /// Uniform index in [0, n); 0 when n <= 0.
    int index(int n);

    /// True with probability perMille / 1000 (integer arithmetic only, so it is exact and
    /// portable).
    bool chance(int perMille);

    /// Picks an index by integer weights; returns 0 for an empty or all-zero list.
    int weighted(std::initializer_list<int> weights);

private:
    quint64 m_state;
};

} // namespace qd::server
