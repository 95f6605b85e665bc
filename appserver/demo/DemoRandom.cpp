/*
 * Produces the repeatable numbers behind the demo data. derive() makes a stream per entity, next()
 * advances its 64-bit state, and the other draws build on index(), so one call more or less shifts
 * what follows in that stream.
 */
#include "appserver/demo/DemoRandom.h"

namespace qd::server {

namespace {
quint64 mix(quint64 z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}
} // namespace

DemoRandom::DemoRandom(quint64 seed)
    : m_state(seed) {}

DemoRandom DemoRandom::derive(quint64 seed, quint64 domain, quint64 index) {
    // Mixing each part separately keeps (1, 2, 3) and (1, 3, 2) far apart.
    return DemoRandom(mix(mix(seed + 0x9e3779b97f4a7c15ULL) ^ mix(domain * 0x632be59bd9b4e019ULL) ^
                          mix(index + 0x8cb92ba72f3d8dd7ULL)));
}

quint64 DemoRandom::next() {
    m_state += 0x9e3779b97f4a7c15ULL;
    return mix(m_state);
}

int DemoRandom::index(int n) {
    if (n <= 0)
        return 0;
    // The high half of the product is value * n / 2^64, which stays below n: with n = 10 a value
    // of 2^63 gives 5.
    const unsigned __int128 wide = static_cast<unsigned __int128>(next()) * quint64(n);
    return int(wide >> 64);
}

int DemoRandom::range(int lo, int hi) {
    if (hi <= lo)
        return lo;
    return lo + index(hi - lo + 1);
}

bool DemoRandom::chance(int perMille) {
    return index(1000) < perMille;
}

int DemoRandom::weighted(std::initializer_list<int> weights) {
    int total = 0;
    for (int w : weights)
        total += qMax(0, w);
    if (total <= 0)
        return 0;
    // With weights 25, 35, 20 a draw of 30 leaves 5 after the first and drops below zero at the
    // second, so the result is 1.
    int r = index(total);
    int i = 0;
    for (int w : weights) {
        r -= qMax(0, w);
        if (r < 0)
            return i;
        ++i;
    }
    return 0;
}

} // namespace qd::server
