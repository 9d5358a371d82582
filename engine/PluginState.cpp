#include "engine/PluginState.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/Parameters.h"

namespace dravone::state
{
    namespace
    {
        // Every tree this code accepts has a case variant of this type, so
        // comparing against it ignoring case is the same as comparing against
        // the tree's current type, without touching the live tree.
        const char* const stateType = "dravone";

        const juce::Identifier paramType ("PARAM");
        const juce::Identifier idProperty ("id");
        const juce::Identifier valueProperty ("value");

        // Parameters that the first parameter set lacked, with the values an
        // older state gets for them (their defaults), in the order they are
        // appended.
        struct LaterParameter
        {
            const char* id;
            double value;
        };

        constexpr LaterParameter laterParameters[] = { { "bassReduce", 0.0 }, { "bassFrequency", 90.0 },
                                                       { "midiFollow", 0.0 }, { "shape", 0.0 },
                                                       { "drive", 0.0 },      { "glide", 0.0 } };

        constexpr float shapeLimit = 0.2f;

        bool startsWith (const char* c, const char* prefix)
        {
            return std::strncmp (c, prefix, std::strlen (prefix)) == 0;
        }

        // The position just after the next `end` at or after c, or the text's end.
        const char* skipPast (const char* c, const char* end)
        {
            const char* found = std::strstr (c, end);
            return found != nullptr ? found + std::strlen (end) : c + std::strlen (c);
        }

        // A code point that a string can hold as UTF-8 without ending early:
        // JUCE's own writer escapes control characters as references too.
        bool isEncodableCharacter (std::uint64_t code)
        {
            return code >= 1 && code <= 0x10ffff && ! (code >= 0xd800 && code <= 0xdfff);
        }

        // Length of the reference that starts at c (an '&'), or 0 when it is
        // not one that XML defines without a document type: the five
        // predefined entities, or a character reference to an encodable
        // character, within the digit counts JUCE's reader takes in one piece.
        int referenceLength (const char* c)
        {
            for (const auto* predefined : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
                if (startsWith (c, predefined))
                    return (int) std::strlen (predefined);

            if (c[1] != '#')
                return 0;

            const bool hex = c[2] == 'x';
            const int maximumDigits = hex ? 8 : 12;
            int i = hex ? 3 : 2;
            int digits = 0;
            std::uint64_t code = 0;

            for (;; ++i, ++digits)
            {
                int value = -1;

                if (c[i] >= '0' && c[i] <= '9')
                    value = c[i] - '0';
                else if (hex && c[i] >= 'a' && c[i] <= 'f')
                    value = c[i] - 'a' + 10;
                else if (hex && c[i] >= 'A' && c[i] <= 'F')
                    value = c[i] - 'A' + 10;

                if (value < 0)
                    break;

                if (digits == maximumDigits)
                    return 0;

                code = code * (hex ? 16u : 10u) + (std::uint64_t) value;
            }

            if (digits == 0 || c[i] != ';' || ! isEncodableCharacter (code))
                return 0;

            return i + 1;
        }

        // The reader recovers from malformed tags in ways of its own (an
        // unquoted value or a stray quote turns the rest of a tag into text),
        // so no scan can be sure to split a hostile text into tags, quoted
        // values and comments the way the reader will. These bounds hold for
        // any reading of the text:
        // - every '&' starts a reference XML defines without a document type,
        //   so no entity can expand into markup or run past the text's end;
        // - no processing instruction follows the first start tag, and there
        //   is no document type declaration anywhere;
        // - the reader consumes one '<' for every element it descends into,
        //   so the number of '<' bounds its recursion.
        // Saved states hold 17 elements and escape every '&', '<' and '>' in
        // their values, so they pass with room to spare.
        constexpr int maximumMarkupOpenings = 1024;

        bool hasBoundedMarkup (const juce::String& text)
        {
            int openings = 0;
            bool afterFirstTag = false;

            for (const char* c = text.toRawUTF8(); *c != 0; ++c)
            {
                if (*c == '&')
                {
                    const int length = referenceLength (c);

                    if (length == 0)
                        return false;

                    c += length - 1;
                    continue;
                }

                if (*c != '<')
                    continue;

                if (++openings > maximumMarkupOpenings)
                    return false;

                if (c[1] == '?')
                {
                    if (afterFirstTag)
                        return false;
                }
                else if (startsWith (c, "<!DOCTYPE"))
                {
                    return false;
                }
                else if (c[1] != '!')
                {
                    afterFirstTag = true;
                }
            }

            return true;
        }

        // JUCE's XML reader recurses once per nested element; a few thousand
        // levels exhaust a 1 MB host thread stack. Our states nest two deep.
        // Runs after hasBoundedMarkup, so the text holds only harmless
        // references and no instruction past the prolog; this scan follows
        // the reader's view of tags, quoted values, comments and CDATA, and
        // errs on the side of counting too deep.
        constexpr int maximumNesting = 64;

        bool nestsWithinLimit (const juce::String& text)
        {
            int depth = 0;
            const char* c = text.toRawUTF8();

            while (*c != 0)
            {
                if (*c != '<')
                {
                    ++c;
                    continue;
                }

                if (startsWith (c, "<!--"))
                {
                    c = skipPast (c + 4, "-->");
                    continue;
                }

                if (startsWith (c, "<![CDATA["))
                {
                    c = skipPast (c + 9, "]]>");
                    continue;
                }

                if (c[1] == '?')
                {
                    c = skipPast (c + 2, "?>");
                    continue;
                }

                if (c[1] == '!' || c[1] == '/')
                {
                    if (c[1] == '/' && depth > 0)
                        --depth;

                    c += 2;
                    continue;
                }

                // A start tag: it opens a level unless it closes itself.
                char quote = 0;

                for (++c; *c != 0; ++c)
                {
                    if (quote != 0)
                    {
                        if (*c == quote)
                            quote = 0;
                    }
                    else if (*c == '"' || *c == '\'')
                    {
                        quote = *c;
                    }
                    else if (startsWith (c, "<!--"))
                    {
                        c = skipPast (c + 4, "-->") - 1;
                    }
                    else if (*c == '>')
                    {
                        break;
                    }
                }

                if (*c == 0)
                    break;

                if (c[-1] != '/' && ++depth > maximumNesting)
                    return false;

                ++c;
            }

            return true;
        }

        // JUCE's text iterator steps over as many bytes as a lead byte
        // announces without looking at them, so a sequence cut short by the
        // end of the text walks past its terminator. The text must therefore
        // be well-formed UTF-8 (up to its first zero byte) before JUCE reads it.
        bool isWellFormedUtf8 (const char* text, int numBytes)
        {
            const auto* bytes = reinterpret_cast<const std::uint8_t*> (text);
            int i = 0;

            while (i < numBytes && bytes[i] != 0)
            {
                const auto lead = bytes[i++];
                int continuationBytes = 0;

                if (lead < 0x80)
                    continuationBytes = 0;
                else if (lead >= 0xc2 && lead <= 0xdf)
                    continuationBytes = 1;
                else if (lead >= 0xe0 && lead <= 0xef)
                    continuationBytes = 2;
                else if (lead >= 0xf0 && lead <= 0xf4)
                    continuationBytes = 3;
                else
                    return false;

                for (; continuationBytes > 0; --continuationBytes, ++i)
                    if (i >= numBytes || (bytes[i] & 0xc0) != 0x80)
                        return false;
            }

            return true;
        }

        // Reads the block as JUCE's getXmlFromBinary does (more than 8 bytes,
        // the magic, a length that is positive as a signed 32-bit number, at
        // most the bytes that are really there), but keeps texts that would
        // crash or hang JUCE's parser away from it.
        std::unique_ptr<juce::XmlElement> readXml (const void* data, int sizeInBytes)
        {
            constexpr std::uint32_t magic = 0x21324356;

            if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
                return {};

            const auto length = static_cast<std::int32_t> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));

            if (length <= 0)
                return {};

            const auto* textStart = static_cast<const char*> (data) + 8;
            const int textBytes = std::min (sizeInBytes - 8, (int) length);

            if (! isWellFormedUtf8 (textStart, textBytes))
                return {};

            const auto text = juce::String::fromUTF8 (textStart, textBytes);

            if (! hasBoundedMarkup (text) || ! nestsWithinLimit (text))
                return {};

            return juce::parseXML (text);
        }

        // A stored value as a number: missing or unreadable text gives 0, and
        // so does "nan", which JUCE's text reader would otherwise hand on as a
        // NaN that no range limit can catch.
        double readNumber (const juce::var& value)
        {
            const auto number = static_cast<double> (value);
            return std::isnan (number) ? 0.0 : number;
        }

        void addMissingLaterParameters (juce::ValueTree& tree)
        {
            for (const auto& later : laterParameters)
            {
                if (tree.getChildWithProperty (idProperty, juce::var (later.id)).isValid())
                    continue;

                juce::ValueTree child (paramType);
                child.setProperty (idProperty, juce::String (later.id), nullptr);
                child.setProperty (valueProperty, later.value, nullptr);
                tree.appendChild (child, nullptr);
            }
        }

        void limitShape (juce::ValueTree& tree)
        {
            auto shape = tree.getChildWithProperty (idProperty, juce::var ("shape"));

            if (! shape.isValid())
                return;

            auto value = static_cast<float> (readNumber (shape.getProperty (valueProperty)));

            if (value < 0.0f)
                value = 0.0f;
            else if (value > shapeLimit)
                value = shapeLimit;

            shape.setProperty (valueProperty, static_cast<double> (value), nullptr);
        }

        // The parameter tree limits every value to its range except a NaN,
        // which would pass straight through to the audio thread.
        void replaceNanValues (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& tree)
        {
            for (auto child : tree)
            {
                if (! child.hasProperty (valueProperty))
                    continue;

                if (parameters.getParameter (child.getProperty (idProperty).toString()) == nullptr)
                    continue;

                if (std::isnan (static_cast<double> (child.getProperty (valueProperty))))
                    child.setProperty (valueProperty, 0.0, nullptr);
            }
        }

        // JUCE appends a child for a parameter that the state lacks only after
        // the new tree is live, and that append resets the parameter to its
        // default. Such a parameter must keep its current value instead, so its
        // child is added here, carrying that value, in the order JUCE would use
        // (IDs sorted by character code) after all the others.
        void addMissingParameters (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& tree)
        {
            std::vector<std::string> ids (std::begin (dravone::parameters::ids), std::end (dravone::parameters::ids));
            std::sort (ids.begin(), ids.end());

            for (const auto& idText : ids)
            {
                const juce::String id (idText);

                if (tree.getChildWithProperty (idProperty, id).isValid())
                    continue;

                juce::ValueTree child (paramType);
                child.setProperty (idProperty, id, nullptr);
                child.setProperty (valueProperty, static_cast<double> (parameters.getRawParameterValue (id)->load()), nullptr);
                tree.appendChild (child, nullptr);
            }
        }
    }

    void save (juce::AudioProcessorValueTreeState& parameters, juce::MemoryBlock& destination)
    {
        const auto state = parameters.copyState();

        if (const auto xml = state.createXml())
            juce::AudioProcessor::copyXmlToBinary (*xml, destination);
    }

    void restore (juce::AudioProcessorValueTreeState& parameters, const void* data, int sizeInBytes)
    {
        const auto xml = readXml (data, sizeInBytes);

        if (xml == nullptr || ! xml->hasTagName (stateType))
            return;

        auto tree = juce::ValueTree::fromXml (*xml);

        if (! tree.isValid())
            return;

        addMissingLaterParameters (tree);
        limitShape (tree);
        replaceNanValues (parameters, tree);
        addMissingParameters (parameters, tree);

        parameters.replaceState (tree);
    }
}
