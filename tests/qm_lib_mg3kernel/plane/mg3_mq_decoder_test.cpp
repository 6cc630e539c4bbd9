// The MQ arithmetic decoder: exact against the test encoder, against a
// literal bit-by-bit decoder and against an independent peer decoder.
#include "mg3_mq_decoder.h"
#include "mq_encoder.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#ifdef PW_HAVE_JBIG2DEC
#include <cstdlib>
#include <jbig2.h>
#endif

namespace {

using Quillmark::MG3MQDecoder;
using Bytes = std::vector<std::uint8_t>;

struct Decision {
    unsigned context;
    unsigned bit;
};

// A stream of decisions over all 19 contexts, each context with its own
// skew so that the probability states move far.
std::vector<Decision> randomDecisions(std::mt19937& random, std::size_t count) {
    std::vector<double> oneProbability(MG3MQDecoder::kContexts);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (double& p : oneProbability) {
        const double u = unit(random);
        // Some contexts never see their less probable symbol, some rarely.
        p = u < 0.1 ? 0.0 : u < 0.3 ? u * u * 0.05 : (u > 0.7 ? 1.0 - (1.0 - u) * 0.05 : u);
    }
    std::uniform_int_distribution<unsigned> context(0, MG3MQDecoder::kContexts - 1);
    std::vector<Decision> decisions(count);
    unsigned run = 0;
    unsigned cx = 0;
    for (Decision& d : decisions) {
        if (run == 0) { // stay on one context for a while, as a plane scan does
            cx = context(random);
            run = 1 + random() % 40;
        }
        --run;
        d = {cx, unit(random) < oneProbability[cx] ? 1u : 0u};
    }
    return decisions;
}

Bytes encode(const std::vector<Decision>& decisions) {
    mg3test::MqEncoder encoder;
    for (const Decision& d : decisions)
        encoder.encode(d.bit, d.context);
    return encoder.flush();
}

// The decoder exactly as described in words: the code register holds only
// its high part and takes one bit at a time from the current byte.
class LiteralDecoder {
public:
    LiteralDecoder(const Bytes& bytes) : bytes_(bytes) {
        for (unsigned i = 0; i < MG3MQDecoder::kContexts; ++i)
            state_[i] = mps_[i] = 0;
        state_[0] = 4;
        state_[17] = 3;
        state_[18] = 46;
        a_ = 0x8000;
        const std::uint32_t b0 = next();
        const std::uint32_t b1 = next();
        if (b0 == 0xFF) {
            c_ = (b1 >= 0x80 ? 0x100u : 0xFFu) << 7 | (b1 & 0x7F);
            current_ = next();
            mask_ = 0x80;
        } else {
            c_ = b0 << 7 | b1 >> 1;
            current_ = b1;
            mask_ = 0x01;
        }
        isFF_ = current_ == 0xFF;
    }

    unsigned decode(unsigned cx) {
        const mg3test::QeEntry& e = mg3test::qeEntry(state_[cx]);
        const std::uint32_t qe = e.qe;
        a_ -= qe;
        unsigned bit = 0;
        if (c_ < qe) {
            if (a_ < qe) {
                bit = mps_[cx];
                state_[cx] = e.nmps;
            } else {
                bit = 1 - mps_[cx];
                if (e.switchMps)
                    mps_[cx] = 1 - mps_[cx];
                state_[cx] = e.nlps;
            }
            a_ = qe;
        } else {
            c_ -= qe;
            if (a_ >= 0x8000)
                return mps_[cx];
            if (a_ < qe) {
                bit = 1 - mps_[cx];
                if (e.switchMps)
                    mps_[cx] = 1 - mps_[cx];
                state_[cx] = e.nlps;
            } else {
                bit = mps_[cx];
                state_[cx] = e.nmps;
            }
        }
        while (a_ < 0x8000) {
            a_ <<= 1;
            c_ = (c_ << 1) + ((current_ & mask_) ? 1 : 0);
            mask_ >>= 1;
            if (mask_ == 0) {
                const bool afterFF = isFF_;
                current_ = next();
                mask_ = 0x80;
                if (afterFF) {
                    c_ += current_ >> 7;
                    mask_ = 0x40;
                }
                isFF_ = current_ == 0xFF;
            }
        }
        return bit;
    }

private:
    std::uint32_t next() {
        last_ = position_ < bytes_.size() ? bytes_[position_++] : (last_ == 0xFF ? 0x7F : 0xFF);
        return last_;
    }

    const Bytes& bytes_;
    std::size_t position_ = 0;
    std::uint32_t last_ = 0;
    std::uint32_t a_ = 0, c_ = 0, current_ = 0, mask_ = 0;
    bool isFF_ = false;
    unsigned state_[MG3MQDecoder::kContexts];
    unsigned mps_[MG3MQDecoder::kContexts];
};

TEST(MG3MQDecoder, DecodesEncodedMultiContextStreamsAndVisitsEveryState) {
    std::mt19937 random(1234);
    std::set<unsigned> states;
    for (int trial = 0; trial < 300; ++trial) {
        auto decisions = randomDecisions(random, random() % 4000);
        if (trial % 100 == 0) {
            // The deepest states need thousands of decisions in one context.
            const std::vector<Decision> steady(20000, Decision{5, 0});
            decisions.insert(decisions.begin(), steady.begin(), steady.end());
        }
        const Bytes bytes = encode(decisions);
        MG3MQDecoder decoder;
        decoder.start(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        for (std::size_t i = 0; i < decisions.size(); ++i) {
            states.insert(decoder.contextState(decisions[i].context));
            ASSERT_EQ(decoder.decodeBit(decisions[i].context), decisions[i].bit)
                << "trial " << trial << " decision " << i;
            states.insert(decoder.contextState(decisions[i].context));
        }
    }
    std::string missing;
    for (unsigned s = 0; s < MG3MQDecoder::kStates; ++s)
        if (!states.count(s))
            missing += " " + std::to_string(s);
    EXPECT_GE(states.size(), 46u) << "states never reached:" << missing;
}

TEST(MG3MQDecoder, MatchesTheLiteralDecoderOnAnyBytes) {
    // Arbitrary bytes (0xFF frequent, short tokens of 0, 1 and 2 bytes, and
    // truncated encoder output) exercise carries after 0xFF and the 0xFF /
    // 0x7F fill past the end.
    std::mt19937 random(99);
    for (int trial = 0; trial < 2000; ++trial) {
        Bytes bytes;
        if (trial % 3 == 0) {
            bytes = encode(randomDecisions(random, 200 + random() % 800));
            bytes.resize(random() % (bytes.size() + 1));
        } else {
            bytes.resize(trial < 30 ? trial % 3 : random() % 24);
            for (auto& b : bytes)
                b = (random() % 3 == 0) ? 0xFF : static_cast<std::uint8_t>(random());
        }
        const auto decisions = randomDecisions(random, 300);
        MG3MQDecoder fast;
        fast.start(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        LiteralDecoder literal(bytes);
        for (std::size_t i = 0; i < decisions.size(); ++i)
            ASSERT_EQ(fast.decodeBit(decisions[i].context), literal.decode(decisions[i].context))
                << "trial " << trial << " decision " << i;
    }
}

TEST(MG3MQDecoder, CarriesTheTopBitOfTheByteAfter0xFF) {
    // At the start and in the middle of the data: 0xFF then a byte >= 0x80.
    const Bytes cases[] = {{0xFF, 0x80, 0x12}, {0xFF, 0xC3}, {0x12, 0xFF, 0x9A, 0x55, 0xFF, 0xFF}};
    for (const Bytes& bytes : cases) {
        MG3MQDecoder fast;
        fast.start(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        LiteralDecoder literal(bytes);
        for (int i = 0; i < 200; ++i)
            ASSERT_EQ(fast.decodeBit(i % 5), literal.decode(i % 5)) << "decision " << i;
    }
}

#ifdef PW_HAVE_JBIG2DEC
// The peer's arithmetic decoder is exported by its library but declared only
// in its private headers: these are the entry points used here.
extern "C" {
struct PeerWordStream {
    int (*get_next_word)(Jbig2Ctx* ctx, PeerWordStream* self, size_t offset, uint32_t* word);
};
struct PeerArithState;
PeerArithState* jbig2_arith_new(Jbig2Ctx* ctx, PeerWordStream* ws);
int jbig2_arith_decode(Jbig2Ctx* ctx, PeerArithState* as, unsigned char* cx);
}

// The token's bytes, then 0xFF for ever (read as a marker: 1-bits).
struct PaddedBytes : PeerWordStream {
    const Bytes* bytes = nullptr;
};

int nextWord(Jbig2Ctx*, PeerWordStream* self, size_t offset, uint32_t* word) {
    const Bytes& b = *static_cast<PaddedBytes*>(self)->bytes;
    *word = 0;
    for (size_t i = 0; i < 4; ++i)
        *word = *word << 8 | (offset + i < b.size() ? b[offset + i] : 0xFFu);
    return 4;
}

void* peerAlloc(Jbig2Allocator*, size_t size) {
    return std::malloc(size);
}
void peerFree(Jbig2Allocator*, void* p) {
    std::free(p);
}
void* peerRealloc(Jbig2Allocator*, void* p, size_t size) {
    return std::realloc(p, size);
}

TEST(MG3MQDecoder, DecodesLikeThePeerDecoder) {
    Jbig2Allocator allocator{peerAlloc, peerFree, peerRealloc};
    Jbig2Ctx* ctx =
        jbig2_ctx_new(&allocator, static_cast<Jbig2Options>(0), nullptr, nullptr, nullptr);
    ASSERT_NE(ctx, nullptr);
    std::mt19937 random(4321);
    for (int trial = 0; trial < 200; ++trial) {
        const auto decisions = randomDecisions(random, 1 + random() % 4000);
        const Bytes bytes = encode(decisions);
        PaddedBytes stream;
        stream.get_next_word = nextWord;
        stream.bytes = &bytes;
        PeerArithState* peer = jbig2_arith_new(ctx, &stream);
        ASSERT_NE(peer, nullptr);
        // The peer's context byte: bit 7 the more probable symbol, bits 0-6
        // the state; the same initial states as the reader's decoder.
        unsigned char contexts[MG3MQDecoder::kContexts] = {};
        contexts[0] = 4;
        contexts[17] = 3;
        contexts[18] = 46;
        MG3MQDecoder ours;
        ours.start(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        for (std::size_t i = 0; i < decisions.size(); ++i) {
            const unsigned cx = decisions[i].context;
            const int theirs = jbig2_arith_decode(ctx, peer, &contexts[cx]);
            ASSERT_EQ(static_cast<int>(ours.decodeBit(cx)), theirs)
                << "trial " << trial << " decision " << i;
        }
        std::free(peer);
    }
    jbig2_ctx_free(ctx);
}
#else
TEST(MG3MQDecoder, DecodesLikeThePeerDecoder) {
    GTEST_SKIP() << "libjbig2dec (the peer MQ decoder) is not installed";
}
#endif

} // namespace
