// Feeds damaged state blocks to setStateInformation: truncations, bit flips, spliced bytes and
// hostile XML made from real saved states. A block that is not a readable state must leave
// parameters, bindings and a waiting learn exactly as they were; after a readable one the
// processor must save a well-formed state. Built with AddressSanitizer and
// UndefinedBehaviorSanitizer, so memory errors and undefined behaviour fail the run too.
//
//   brv720_state_fuzz [iterations] [seed]

#include "StateFixture.h"

#include "plugin/StateDocument.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using namespace state;

namespace
{
using Bytes = std::vector<char>;

// Copies the block's bytes into a vector so that the mutations can edit them freely.
Bytes bytesOf (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const char*> (block.getData());
    return { data, data + block.getSize() };
}

Bytes wrapText (const std::string& text)
{
    // Layout: a four-byte tag, then a four-byte little-endian length that counts the closing NUL,
    // then the text and the NUL. For example, "<a/>" gets the length bytes 05 00 00 00.
    Bytes out { 'V', 'C', '2', '!' };
    const auto length = static_cast<juce::uint32> (text.size() + 1);
    for (int i = 0; i < 4; ++i)
        out.push_back (static_cast<char> ((length >> (8 * i)) & 0xff));
    out.insert (out.end(), text.begin(), text.end());
    out.push_back (0);
    return out;
}

// Derives every test block from a random corpus entry using one of ten strategies. All randomness
// comes from a single mt19937, so a given seed and corpus always give the same sequence of blocks.
class Mutator
{
public:
    Mutator (unsigned seed, std::vector<Bytes> seeds) : random (seed), corpus (std::move (seeds)) {}

    Bytes next()
    {
        const Bytes& base = corpus[pick (corpus.size())];
        // pick (10) gives 0..9, so each case has about a one-in-ten chance. Case 9 falls to
        // default, which splices a block with itself and then flips one bit.
        switch (pick (10))
        {
            case 8: return wrapText (disguisedDepth());
            // Truncates to a length from 0 up to the full size, so both the empty block and the
            // whole block occur.
            case 0: return Bytes (base.begin(), base.begin() + static_cast<long> (pick (base.size() + 1)));
            case 1: return flipBits (base, 1 + pick (8));
            case 2: return splice (base, corpus[pick (corpus.size())]);
            case 3: return overwriteLength (base);
            case 4: return randomBytes();
            case 5: return wrapText (hostileDocument());
            case 6: return wrapText (replaceAttributeText (base));
            case 7: return insertRandomText (base);
            default: return flipBits (splice (base, base), 1);
        }
    }

private:
    // Returns a uniform index in 0..n-1. For n == 0 it returns 0 instead of building an empty
    // range.
    size_t pick (size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<size_t> (0, n - 1) (random); }

    Bytes flipBits (Bytes b, size_t count)
    {
        for (size_t i = 0; i < count && ! b.empty(); ++i)
            b[pick (b.size())] ^= static_cast<char> (1 << pick (8));
        return b;
    }

    Bytes splice (const Bytes& a, const Bytes& b)
    {
        // Joins a prefix of a (possibly empty) to a suffix of b (possibly empty). The total can be
        // shorter or longer than either input.
        Bytes out (a.begin(), a.begin() + static_cast<long> (pick (a.size() + 1)));
        out.insert (out.end(), b.begin() + static_cast<long> (pick (b.size() + 1)), b.end());
        return out;
    }

    Bytes overwriteLength (Bytes b)
    {
        // Candidates are zero, one, the limits on both sides of the signed 32-bit boundary, the
        // maximum, and the block's real size and double that size.
        const juce::uint32 lengths[] = { 0, 1, 0x7fffffff, 0x80000000, 0xffffffff, static_cast<juce::uint32> (b.size()), static_cast<juce::uint32> (b.size() * 2) };
        const auto length = lengths[pick (std::size (lengths))];
        // Bytes 4..7 hold the length, written little-endian. A block shorter than 8 bytes only
        // gets the length bytes it has room for.
        for (size_t i = 0; i < 4 && 4 + i < b.size(); ++i)
            b[4 + i] = static_cast<char> ((length >> (8 * i)) & 0xff);
        return b;
    }

    Bytes randomBytes()
    {
        // Holds 0..63 random bytes. In half the cases, when there are at least four bytes, they
        // start with the same tag that wrapText writes.
        Bytes b (pick (64));
        for (auto& c : b)
            c = static_cast<char> (pick (256));
        if (pick (2) == 0 && b.size() >= 4)
            std::copy_n ("VC2!", 4, b.begin());
        return b;
    }

    Bytes insertRandomText (Bytes b)
    {
        // The fragments are markup pieces and malformed or over-long UTF-8 sequences. The "\0"
        // entry turns into an empty std::string, so picking it inserts nothing.
        static const char* pieces[] = { "<", ">", "/>", "\"", "&amp;", "&#0;", "<![CDATA[", "]]>", "<!--", "-->",
                                        "\xff\xfe", "\xc3\x28", "\xe2\x82", "<Map cc=\"5\" param=\"drive\"/>", "</MidiLearn>", "\0",
                                        "<?", "?>", "<!DOCTYPE x [", "]>", "</x>", "\xc0\xbc", "< a>", "<a b='>'>" };
        const std::string piece = pieces[pick (std::size (pieces))];
        // The insertion point can be anywhere, including inside the tag or length bytes, or at the
        // very end.
        b.insert (b.begin() + static_cast<long> (pick (b.size() + 1)), piece.begin(), piece.end());
        return b;
    }

    std::string hugeNumber()
    {
        // An optional minus sign and 1..40 digits, so many values lie far outside the 32-bit and
        // 64-bit integer ranges.
        std::string s = pick (2) == 0 ? "-" : "";
        const size_t digits = 1 + pick (40);
        for (size_t i = 0; i < digits; ++i)
            s += static_cast<char> ('0' + pick (10));
        return s;
    }

    std::string hostileValue()
    {
        switch (pick (8))
        {
            case 0: return std::string (1 + pick (5000), 'x');
            case 1: return hugeNumber();
            case 2: return "nan";
            case 3: return "-inf";
            case 4: return "1e999";
            case 5: return "\xff\xfe\xc3\x28";
            case 6: return "-2147483648";
            // The default case gives ordinary integers from -100 to 199.
            default: return std::to_string (static_cast<int> (pick (300)) - 100);
        }
    }

    std::string hostileDocument()
    {
        // The roots vary in case and spelling. isReadableState compares the tag ignoring case, so
        // only some of these roots make a readable document.
        const char* roots[] = { "BRV720", "brv720", "BrV720", "BRV72", "MidiLearn" };
        std::string doc = std::string ("<") + roots[pick (std::size (roots))] + ">";
        const char* ids[] = { "drive", "mix", "hpf", "sat", "pre_in", "nope", "" };
        // Adds 0..19 PARAM elements. Their ids include unknown and empty ones.
        for (size_t i = 0, n = pick (20); i < n; ++i)
            doc += std::string ("<PARAM id=\"") + ids[pick (std::size (ids))] + "\" value=\"" + hostileValue() + "\"/>";
        switch (pick (4))
        {
            case 0:
                doc += "<MidiLearn>";
                // Adds up to 2499 Map elements. About one in three of them gets a hostile cc
                // instead of a number in 0..139.
                for (size_t i = 0, n = pick (2500); i < n; ++i)
                    doc += "<Map cc=\"" + (pick (3) == 0 ? hostileValue() : std::to_string (pick (140))) + "\" param=\"" + ids[pick (std::size (ids))] + "\"/>";
                doc += "</MidiLearn>";
                break;
            case 1:
            {
                // Nests up to 20000 MidiLearn elements inside one another.
                const size_t depth = 1 + pick (20000);
                for (size_t i = 0; i < depth; ++i)
                    doc += "<MidiLearn>";
                for (size_t i = 0; i < depth; ++i)
                    doc += "</MidiLearn>";
                break;
            }
            case 2:
                doc += "<MidiLearn><Map cc=\"" + hostileValue() + "\" param=\"" + hostileValue() + "\"/></MidiLearn>";
                break;
            default: break;
        }
        // The closing root is drawn on its own, so it may not match the opening one.
        return doc + "</" + roots[pick (std::size (roots))] + ">";
    }

    // Deep nesting whose closing tags hide where the XML reader never looks for them: in a
    // processing instruction, a DOCTYPE (balanced or not), a comment, CDATA or a quoted value;
    // or openings the reader sees but a byte scan may not (over-long UTF-8, a space before the name).
    std::string disguisedDepth()
    {
        const auto times = [] (const char* piece, size_t n) {
            std::string out;
            for (size_t i = 0; i < n; ++i)
                out += piece;
            return out;
        };
        // Picks the number of hidden closers and the nesting depth separately, each in 1..30000.
        const size_t closers = 1 + pick (30000), depth = 1 + pick (30000);
        const char* openers[] = { "<a>", "< a>", "\xc0\xbc" "a>", "<MidiLearn x='</x>'>" };
        const std::string open = times (openers[pick (std::size (openers))], depth);
        switch (pick (6))
        {
            case 0: return "<BRV720><?p " + times ("</x>", closers) + "?>" + open;
            case 1: return "<!DOCTYPE BRV720 [" + times ("<x></x>", closers) + "]><BRV720>" + open;
            case 2: return "<!DOCTYPE BRV720 [" + times ("</x>", closers) + "<!-- > -->]><BRV720>" + open;
            case 3: return "<BRV720><!--" + times ("</x>", closers) + "-->" + open;
            case 4: return "<BRV720><![CDATA[" + times ("</x>", closers) + "]]>" + open;
            default: return "<BRV720 v=\"" + times ("</x>", closers) + "\">" + open;
        }
    }

    std::string replaceAttributeText (const Bytes& base)
    {
        // Skips the eight header bytes and drops the trailing NUL. The caller runs the result
        // through wrapText, which gives it a correct header again.
        std::string text (base.begin() + std::min<long> (8, static_cast<long> (base.size())), base.end());
        if (! text.empty() && text.back() == 0)
            text.pop_back();
        // Searches for a quote from a random start. If there is no quote pair after that point,
        // the text is returned unchanged.
        const auto quote = text.find ('"', pick (text.size() + 1));
        if (quote == std::string::npos)
            return text;
        const auto end = text.find ('"', quote + 1);
        if (end == std::string::npos)
            return text;
        // Replaces only what lies between the two quotes. For example, a="1" b with quotes at
        // offsets 2 and 4 becomes a=" + value + " b.
        return text.substr (0, quote + 1) + hostileValue() + text.substr (end);
    }

    std::mt19937 random;
    std::vector<Bytes> corpus;
};

// A saved state: the root, sixteen parameters and one MidiLearn element, last.
bool isWellFormedSave (const juce::MemoryBlock& block)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
    // 17 is the minimum for sixteen parameters plus the MidiLearn element.
    if (xml == nullptr || xml->getTagName() != "BRV720" || xml->getNumChildElements() < 17)
        return false;
    int learnElements = 0;
    for (const auto* child : xml->getChildIterator())
        learnElements += child->hasTagName ("MidiLearn") ? 1 : 0;
    // There must be exactly one MidiLearn element, and it must be the last child.
    return learnElements == 1 && xml->getChildElement (xml->getNumChildElements() - 1)->hasTagName ("MidiLearn");
}

bool isReadableState (const Bytes& block)
{
    // Judges readability with the plug-in's own readStateDocument rather than getXmlFromBinary,
    // then checks the root tag ignoring case.
    const auto xml = kav::engine::readStateDocument (block.data(), static_cast<int> (block.size()));
    return xml != nullptr && xml->getTagName().equalsIgnoreCase ("BRV720");
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    // Both arguments are read with atol. The defaults are 100000 iterations and seed 720.
    const long iterations = argc > 1 ? std::atol (argv[1]) : 100000;
    const unsigned seed = argc > 2 ? static_cast<unsigned> (std::atol (argv[2])) : 720u;

    // Real saved states as the starting material.
    std::vector<Bytes> corpus;
    {
        Brv720Processor p;
        // corpus[0] holds the default state, and corpus[1] adds two changed values and two
        // bindings.
        corpus.push_back (bytesOf (save (p)));
        setValue (p, "drive", 6.5f);
        setValue (p, "hpf", 120.0f);
        p.midiLearnMap().assign (20, "drive");
        p.midiLearnMap().assign (74, "hf_gain");
        corpus.push_back (bytesOf (save (p)));
        for (int cc = 0; cc < 16; ++cc)
            p.midiLearnMap().assign (cc + 100, p.getParameters()[cc]->getName (64).toLowerCase().replace (" ", "_"));
        corpus.push_back (bytesOf (save (p)));
    }

    Mutator mutator (seed, corpus);
    Brv720Processor p;
    long unreadable = 0, failures = 0, done = 0;
    juce::MemoryBlock before;
    for (long i = 0; i < iterations; ++i, ++done)
    {
        // Back to a real state now and then, so that mutations keep meeting bindings.
        if (i % 64 == 0)
        {
            // Every 64 iterations, restores corpus[1] and makes it the new baseline.
            p.setStateInformation (corpus[1].data(), static_cast<int> (corpus[1].size()));
            before = save (p);
        }
        // Arms a learn before each restore, so that the check after an unreadable block can see
        // whether the learn is still waiting.
        p.midiLearnMap().arm ("mix");
        const auto block = mutator.next();
        p.setStateInformation (block.data(), static_cast<int> (block.size()));
        const auto after = save (p);

        if (! isReadableState (block))
        {
            ++unreadable;
            // An unreadable block must leave the saved bytes identical and the armed parameter
            // still set.
            if (after != before || p.midiLearnMap().armedParamId().isEmpty())
            {
                std::fprintf (stderr, "iteration %ld: an unreadable block of %zu bytes changed the state\n", i, block.size());
                ++failures;
            }
        }
        else if (! isWellFormedSave (after))
        {
            // Whatever a readable block held, what the processor saves next is a proper state.
            std::fprintf (stderr, "iteration %ld: the state saved after a restore is malformed\n", i);
            ++failures;
        }
        // Stops after more than ten failures, so that one fault does not flood stderr.
        if (failures > 10)
            break;
        // The next comparison starts from the current state, because a readable block may have
        // changed it.
        before = after;
    }

    std::printf ("%ld blocks (%ld unreadable), seed %u\n", done, unreadable, seed);
    // Passed counts every block that was tried minus the failures, so it includes the unreadable
    // blocks that were rejected correctly.
    std::printf ("%ld passed, %ld failed\n", done - failures, failures);
    return failures == 0 ? 0 : 1;
}
