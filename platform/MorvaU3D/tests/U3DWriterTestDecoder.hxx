// A test-side decoder of ECMA-363 bit streams (Annex A reader), to check the writer's coder.
#ifndef MorvaU3D_U3DWriterTestDecoder_HeaderFile
#define MorvaU3D_U3DWriterTestDecoder_HeaderFile

#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace u3dwtest {

// Reads values written by a bit stream writer; contexts as in the writer (0 static bytes,
// 1..0x3FF dynamic, 0x400 + R static over 0..R-1). Kept apart from the library's own
// reader on purpose: it is written from the standard's reference decoder directly.
class Decoder
{
public:
    // Packs the bytes into 32-bit words, lowest byte first: 01 02 03 04 becomes 0x04030201. An
    // incomplete last word is filled with zeros. A given size must keep offset + size within
    // bytes; the default reads to the end.
    explicit Decoder(const std::vector<std::uint8_t>& bytes, std::size_t offset = 0, std::size_t size = ~std::size_t(0))
    {
        const std::size_t end = size == ~std::size_t(0) ? bytes.size() : offset + size;
        for (std::size_t i = offset; i < end; i += 4) {
            std::uint32_t w = 0;
            for (std::size_t k = 0; k < 4 && i + k < end; ++k) {
                w |= std::uint32_t(bytes[i + k]) << (8 * k);
            }
            myWords.push_back(w);
        }
        // Symbol looks at 16 bits or more although it may consume fewer, so the last values of a
        // block need spare words to look into.
        myWords.push_back(0);
        myWords.push_back(0);
    }

    std::uint8_t U8()
    {
        // Symbols of context 0 run from 1 to 256, so subtracting 1 gives the byte, still with its
        // bits in reverse order: symbol 2 gives 0x01, which becomes 0x80.
        const std::uint32_t v = Symbol(0) - 1;
        return Reverse8(static_cast<std::uint8_t>(v));
    }
    // The low part is read in a statement of its own because C++ does not fix the order in which
    // the operands of | are evaluated. The wider reads do the same.
    std::uint16_t U16() { const std::uint16_t a = U8(); return static_cast<std::uint16_t>(a | (U8() << 8)); }
    std::uint32_t U32() { const std::uint32_t a = U16(); return a | (std::uint32_t(U16()) << 16); }
    std::uint64_t U64() { const std::uint64_t a = U32(); return a | (std::uint64_t(U32()) << 32); }
    float F32() { const std::uint32_t u = U32(); float f; std::memcpy(&f, &u, 4); return f; }
    std::string String()
    {
        const std::uint16_t n = U16();
        std::string s;
        for (std::uint16_t i = 0; i < n; ++i) {
            s.push_back(static_cast<char>(U8()));
        }
        return s;
    }
    std::uint32_t CU32(std::uint32_t context)
    {
        // Contexts outside this range carry no model, and their values are plain U32 reads.
        if (context != 0 && context < 0x400 + 0x3FFF) {
            const std::uint32_t v = Symbol(context);
            if (v != 0) {
                return v - 1;
            }
            // Symbol 0 is the escape for a value the histogram does not hold. The value follows
            // uncompressed and is then added, as the writer must do too, or the two histograms
            // drift apart. A first 7 comes as escape plus raw 7; the next 7 can come as symbol 8.
            const std::uint32_t raw = U32();
            Add(context, raw + 1);
            return raw;
        }
        return U32();
    }
    std::uint8_t CU8(std::uint32_t context)
    {
        const std::uint32_t v = Symbol(context);
        if (v != 0) {
            return static_cast<std::uint8_t>(v - 1);
        }
        const std::uint8_t raw = U8();
        Add(context, raw + 1u);
        return raw;
    }

private:
    static std::uint8_t Reverse8(std::uint8_t v)
    {
        std::uint8_t r = 0;
        for (int b = 0; b < 8; ++b) {
            if (v & (1 << b)) {
                r = static_cast<std::uint8_t>(r | (0x80 >> b));
            }
        }
        return r;
    }
    static bool Dynamic(std::uint32_t c) { return c != 0 && c < 0x400; }

    std::uint32_t Bit()
    {
        const std::uint32_t v = (At(myPos) >> myOff) & 1u;
        if (++myOff >= 32) { myOff -= 32; ++myPos; }
        return v;
    }
    std::uint32_t At(std::size_t i) const
    {
        // The padding words count as readable; beyond them a damaged block ends in an exception.
        if (i >= myWords.size()) {
            throw std::out_of_range("read past the end of the block");
        }
        return myWords[i];
    }
    std::uint32_t Bits15()
    {
        std::uint64_t u = At(myPos) >> myOff;
        // At offset 17 the 15 bits just fit into the word (17 + 15 = 32); from 18 on the rest
        // comes from the next one.
        if (myOff > 17) {
            u |= (std::uint64_t(At(myPos + 1)) << (32 - myOff));
        }
        // The shift before the 16-bit reversal leaves the top bit of the result clear: the first
        // stream bit lands in bit 14, and Symbol puts its separately read bit above it.
        u = (u << 1) & 0xFFFFFFFFu;
        std::uint32_t r = 0;
        for (int b = 0; b < 16; ++b) {
            if (u & (1u << b)) {
                r |= 0x8000u >> b;
            }
        }
        myOff += 15;
        if (myOff >= 32) { myOff -= 32; ++myPos; }
        return r & 0xFFFF;
    }
    std::uint32_t Freq(std::uint32_t c, std::uint32_t s) const
    {
        if (!Dynamic(c)) return 1;
        auto it = mySym.find(c);
        if (it != mySym.end()) return s < it->second.size() ? it->second[s] : 0;
        return s == 0 ? 1 : 0;
    }
    std::uint32_t Cum(std::uint32_t c, std::uint32_t s) const
    {
        if (!Dynamic(c)) return s - 1;
        auto it = myCum.find(c);
        if (it == myCum.end()) return 0;
        // myCum holds counts from s upwards, with the total in entry 0, so the count below s is a
        // difference. After an escape and a first 7 the entries are 3 at 0 and 1 at 1 to 8, so
        // symbol 8 starts at 3 - 1 = 2.
        return s < it->second.size() ? it->second[0] - it->second[s] : it->second[0];
    }
    std::uint32_t Total(std::uint32_t c) const
    {
        if (!Dynamic(c)) return c == 0 ? 256 : c - 0x400;
        auto it = myCum.find(c);
        return it == myCum.end() ? 1 : it->second[0];
    }
    std::uint32_t FromFreq(std::uint32_t c, std::uint32_t f) const
    {
        if (!Dynamic(c)) return f + 1;
        auto it = myCum.find(c);
        std::uint32_t r = 0;
        if (it != myCum.end() && f != 0 && it->second[0] >= f) {
            for (std::uint32_t i = 0; i < it->second.size(); ++i) {
                // Takes the last symbol whose start is not above f. Unseen symbols share the start
                // of the next seen one: in that histogram f = 2 fits symbols 1 to 8, and only 8
                // has a count.
                if (Cum(c, i) <= f) r = i; else break;
            }
        }
        return r;
    }
    void Add(std::uint32_t c, std::uint32_t s)
    {
        if (!Dynamic(c) || s >= 0xFFFF) return;
        auto& cc = myCum[c];
        auto& sc = mySym[c];
        if (cc.size() <= s) {
            const bool fresh = cc.empty();
            cc.resize(s + 32, 0);
            sc.resize(s + 32, 0);
            // A new histogram starts with one count for the escape, without which no first value
            // could be coded.
            if (fresh) { cc[0] = 1; sc[0] = 1; }
        }
        if (cc[0] >= 0x1FFF) {
            std::uint32_t acc = 0;
            // Halving keeps the total small against the 16-bit interval. The sums are rebuilt from
            // the top down; symbols seen once fall to 0 and need the escape again, while the
            // escape itself gets a count back.
            for (std::size_t i = cc.size(); i-- > 0;) { sc[i] >>= 1; acc += sc[i]; cc[i] = acc; }
            ++sc[0]; ++cc[0];
        }
        ++sc[s];
        for (std::uint32_t i = 0; i <= s; ++i) ++cc[i];
    }
    // Peeks at a 16-bit code, finds the symbol whose share of the interval contains it, narrows
    // the interval to that share and consumes just the bits that became settled. Interval and
    // histograms carry over, so values must be read in the order they were written.
    std::uint32_t Symbol(std::uint32_t c)
    {
        const std::size_t savePos = myPos;
        const std::uint32_t saveOff = myOff;
        std::uint32_t code = Bit();
        // Pending underflow bits lie between the code's first bit and its other 15, and are
        // stepped over.
        myOff += myUnder;
        while (myOff >= 32) { myOff -= 32; ++myPos; }
        code = (code << 15) | Bits15();
        myPos = savePos;
        myOff = saveOff;
        const std::uint32_t tot = Total(c);
        const std::uint32_t rng = myHigh + 1 - myLow;
        // A malformed stream can name an empty static range or, through a symbol that the
        // histogram never saw, collapse the coder's interval: fail instead of dividing by zero.
        if (tot == 0) {
            throw std::runtime_error("malformed stream: a value in the empty range of context " + std::to_string(c));
        }
        if (rng == 0 || myLow > myHigh) {
            throw std::runtime_error("malformed stream: the coder's interval is empty at word " + std::to_string(myPos));
        }
        // Scales the code to 0..tot-1. With the full interval, context 0 and code 0x0100 this is
        // (256 * 257 - 1) / 65536 = 1, so symbol 2; the interval becomes 0x0100..0x01FF, and eight
        // bits are consumed.
        const std::uint32_t ccf = (tot * (1 + code - myLow) - 1) / rng;
        const std::uint32_t v = FromFreq(c, ccf);
        const std::uint32_t vc = Cum(c, v), vf = Freq(c, v);
        if (vf == 0 || vc + vf > tot) {
            throw std::runtime_error("malformed stream: symbol " + std::to_string(v) + " is not in context " +
                                     std::to_string(c) + " at word " + std::to_string(myPos));
        }
        std::uint32_t low = myLow;
        // Both bounds derive from the old low, so high comes first. With low at 0 the - 1 wraps
        // around, and the addition wraps it back.
        std::uint32_t high = low - 1 + rng * (vc + vf) / tot;
        low = low + rng * vc / tot;
        Add(c, v);
        static const std::uint32_t table[16] = {4, 3, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
        static const std::uint32_t masks[5] = {0xFFFF, 0x7FFF, 0x3FFF, 0x1FFF, 0xFFF};
        // Looks up how many of the top four bits low and high share; the loop below shifts out
        // further shared bits one at a time.
        std::uint32_t bc = table[((low >> 12) ^ (high >> 12)) & 0xF];
        low &= masks[bc];
        high &= masks[bc];
        high = (high << bc) | ((1u << bc) - 1);
        low <<= bc;
        std::uint32_t ml = 0x8000 & low, mh = 0x8000 & high;
        while ((ml | mh) == 0 || (ml == 0x8000 && mh == 0x8000)) {
            low = (0x7FFF & low) << 1;
            high = ((0x7FFF & high) << 1) | 1;
            ml = 0x8000 & low;
            mh = 0x8000 & high;
            ++bc;
        }
        const std::uint32_t sl = ml, sh = mh;
        // Once a leading bit is settled, the pending underflow bits are consumed with it; until
        // then they stay pending.
        if (bc > 0) { bc += myUnder; myUnder = 0; }
        ml = 0x4000 & low;
        mh = 0x4000 & high;
        std::uint32_t u = 0;
        // The bounds straddle the middle closely, as 0x7000 and 0x8FFF do: their second bits are
        // dropped and counted while the first bits are kept. Here that takes three rounds and
        // widens the interval to 0..0xFFFF.
        while (ml == 0x4000 && mh == 0) {
            low &= 0x3FFF; high &= 0x3FFF; low += low; high += high; high |= 1;
            ml = 0x4000 & low; mh = 0x4000 & high; ++u;
        }
        myUnder += u;
        myLow = low | sl;
        myHigh = high | sh;
        myOff += bc;
        while (myOff >= 32) { myOff -= 32; ++myPos; }
        return v;
    }

    std::vector<std::uint32_t> myWords;
    std::size_t myPos = 0;
    std::uint32_t myOff = 0;
    // The interval is inclusive at both ends, hence the + 1 in its width.
    std::uint32_t myHigh = 0xFFFF, myLow = 0, myUnder = 0;
    std::map<std::uint32_t, std::vector<std::uint32_t>> myCum, mySym;
};

} // namespace u3dwtest

#endif
