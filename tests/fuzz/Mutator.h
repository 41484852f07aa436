// Deterministic damage to texts that the programs read from outside: each case starts from a real
// text and takes one to three cuts, insertions or replacements, drawn from a seeded generator so
// that a failing case comes back with the same seed.
#pragma once

#include <cstdio>
#include <random>
#include <string>
#include <vector>

class Mutator {
public:
    explicit Mutator(unsigned seed) : m_random(seed) {}

    size_t Below(size_t count) { return count ? std::uniform_int_distribution<size_t>(0, count - 1)(m_random) : 0; }
    size_t Between(size_t low, size_t high) { return std::uniform_int_distribution<size_t>(low, high)(m_random); }
    bool OneIn(size_t count) { return Below(count) == 0; }

    template <typename T>
    const T& Pick(const std::vector<T>& choices)
    {
        return choices[Below(choices.size())];
    }

    std::string Bytes(size_t count, int low = 0, int high = 255)
    {
        std::uniform_int_distribution<int> byte(low, high);
        std::string bytes;
        bytes.reserve(count);
        for (size_t index = 0; index < count; ++index)
            bytes += static_cast<char>(byte(m_random));
        return bytes;
    }

    // One to three damages of the kinds below, anywhere in the text.
    std::string Damage(std::string text)
    {
        for (size_t round = 0, rounds = Between(1, 3); round < rounds; ++round)
            text = DamageOnce(text);
        return text;
    }

    std::string DamageOnce(const std::string& text)
    {
        const size_t at = Below(text.size() + 1);
        switch (Below(9)) {
        case 0:  // truncated
            return text.substr(0, at);
        case 1:  // a byte changed
            if (text.empty())
                return Bytes(1);
            return text.substr(0, at) + Bytes(1) + text.substr(std::min(at + 1, text.size()));
        case 2:  // bytes lost in the middle
            return text.substr(0, at) + text.substr(std::min(text.size(), at + Between(1, 16)));
        case 3:  // NULs and control bytes
            return text.substr(0, at) + Pick<std::string>({std::string(1, '\0'), std::string(3, '\0'), "\x01", "\r", "\x1b"}) +
                   text.substr(at);
        case 4:  // invalid UTF-8
            return text.substr(0, at) +
                   Pick<std::string>({"\xff", "\xc3", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xc0\xaf", "\xe4\xb8"}) +
                   text.substr(at);
        case 5:  // a very long run
            return text.substr(0, at) + std::string(Between(1000, 300000), Pick<char>({'a', '"', '9', ' ', '\\', '{'})) +
                   text.substr(at);
        case 6:  // a stray punctuation mark
            return text.substr(0, at) + Pick<std::string>({"{", "}", "[", "]", ",", ":", "\"", "\\", "<", ">", "&"}) +
                   text.substr(at);
        case 7:  // the text twice, or part of it again
            return text.substr(0, at) + text.substr(Below(text.size() + 1));
        default:  // random bytes
            return text.substr(0, at) + Bytes(Between(1, 64)) + text.substr(at);
        }
    }

private:
    std::mt19937 m_random;
};

// One line per parser: cases, and what went wrong.
struct FuzzTally {
    const char* parser;
    int cases = 0;
    int exceptions = 0;
    int slow = 0;
    int wrongSuccesses = 0;
    int accepted = 0;
    unsigned long milliseconds = 0;

    void Print() const
    {
        printf("fuzz %-22s cases %5d  accepted %5d  exceptions %d  slow %d  wrong successes %d  in %lu ms\n", parser,
               cases, accepted, exceptions, slow, wrongSuccesses, milliseconds);
    }
};

// The processor time one case takes on the calling thread. A parser that loops shows in it, and a
// busy machine, which only makes the case wait its turn, does not.
class CaseClock {
public:
    CaseClock() : m_start(ThreadMilliseconds()) {}
    bool Over(unsigned long long milliseconds) const { return ThreadMilliseconds() - m_start > milliseconds; }

private:
    static unsigned long long ThreadMilliseconds();
    unsigned long long m_start;
};

// The seed of a run: FUZZ_SEED from the environment, else the fixed one given.
unsigned FuzzSeed(unsigned fixed);
// How many cases: FUZZ_SCALE (a factor, 1 by default) times the count given.
int FuzzCount(int count);
