#include "engine/PluginState.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <expat.h>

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

        // Limits on the text beyond what XML itself requires. Saved states
        // hold 17 elements, two levels deep, with two attributes at most.
        // JUCE builds, copies and destroys element and value trees
        // recursively, so the nesting must stay far from what a host thread's
        // stack can take; and it adds each child and each attribute by walking
        // past the ones already there, so their numbers must stay small enough
        // for that to be quick.
        constexpr int maximumNesting = 64;
        constexpr int maximumElements = 1024;
        constexpr int maximumAttributesPerElement = 64;

        // Builds JUCE's element tree from Expat's callbacks. Text, comments and
        // processing instructions have no place in a value tree and are left
        // out, as JUCE's conversion to a value tree leaves them out.
        class XmlTreeBuilder
        {
        public:
            std::unique_ptr<juce::XmlElement> parse (const char* text, int numBytes)
            {
                // The block's text is UTF-8, whatever its declaration says.
                const std::unique_ptr<XML_ParserStruct, decltype (&XML_ParserFree)> owner (XML_ParserCreate ("UTF-8"),
                                                                                           &XML_ParserFree);
                if (owner == nullptr)
                    return {};

                parser = owner.get();
                XML_SetUserData (parser, this);
                XML_SetElementHandler (parser, startElement, endElement);
                XML_SetStartDoctypeDeclHandler (parser, startDocumentType);
                XML_SetExternalEntityRefHandler (parser, refuseExternalEntity);

                if (XML_Parse (parser, text, numBytes, XML_TRUE) != XML_STATUS_OK || refused)
                    return {};

                return std::move (root);
            }

        private:
            static XmlTreeBuilder& builderOf (void* userData)
            {
                return *static_cast<XmlTreeBuilder*> (userData);
            }

            // Expat may still deliver a callback or two after this; they are
            // ignored, and the parse reports failure.
            void refuse()
            {
                refused = true;
                XML_StopParser (parser, XML_FALSE);
            }

            static void XMLCALL startElement (void* userData, const XML_Char* name, const XML_Char** attributes)
            {
                auto& builder = builderOf (userData);

                if (builder.refused)
                    return;

                int numAttributes = 0;

                while (attributes[2 * numAttributes] != nullptr)
                    ++numAttributes;

                if (++builder.numElements > maximumElements || (int) builder.openElements.size() >= maximumNesting
                    || numAttributes > maximumAttributesPerElement)
                {
                    builder.refuse();
                    return;
                }

                auto element = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (name));

                for (int i = 0; i < numAttributes; ++i)
                    element->setAttribute (juce::Identifier (juce::String::fromUTF8 (attributes[2 * i])),
                                           juce::String::fromUTF8 (attributes[2 * i + 1]));

                auto* added = element.get();

                if (builder.openElements.empty())
                    builder.root = std::move (element);
                else
                    builder.openElements.back()->addChildElement (element.release());

                builder.openElements.push_back (added);
            }

            static void XMLCALL endElement (void* userData, const XML_Char*)
            {
                auto& builder = builderOf (userData);

                if (! builder.refused)
                    builder.openElements.pop_back();
            }

            // Without a document type there are no entities beyond XML's five
            // predefined ones, so nothing can expand or be fetched.
            static void XMLCALL startDocumentType (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
            {
                builderOf (userData).refuse();
            }

            static int XMLCALL refuseExternalEntity (XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*,
                                                     const XML_Char*)
            {
                return XML_STATUS_ERROR;
            }

            XML_Parser parser = nullptr;
            std::unique_ptr<juce::XmlElement> root;
            std::vector<juce::XmlElement*> openElements;
            int numElements = 0;
            bool refused = false;
        };

        // Reads the block as JUCE's getXmlFromBinary does: more than 8 bytes,
        // the magic, a length that is positive as a signed 32-bit number, at
        // most the bytes that are really there, and of those the text up to
        // the first zero byte.
        std::unique_ptr<juce::XmlElement> readXml (const void* data, int sizeInBytes)
        {
            constexpr std::uint32_t magic = 0x21324356;

            if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
                return {};

            const auto length = static_cast<std::int32_t> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));

            if (length <= 0)
                return {};

            const auto* textStart = static_cast<const char*> (data) + 8;
            const int available = std::min (sizeInBytes - 8, (int) length);
            const auto* zero = static_cast<const char*> (std::memchr (textStart, 0, (size_t) available));
            const int textBytes = zero != nullptr ? (int) (zero - textStart) : available;

            return XmlTreeBuilder().parse (textStart, textBytes);
        }

        bool isDigit (char c)
        {
            return c >= '0' && c <= '9';
        }

        // JUCE skips what iswspace() calls whitespace, which beyond ASCII
        // depends on the locale a host happens to set; in the C locale, which
        // every program starts in, it is these.
        bool isWhitespace (char c)
        {
            return c == ' ' || (c >= '\t' && c <= '\r');
        }

        // Whether [c, end) starts with the lower-case ASCII word, in any case.
        bool startsWithWord (const char* c, const char* end, const char* word)
        {
            for (; *word != 0; ++c, ++word)
                if (c == end || (*c != *word && *c != *word - 'a' + 'A'))
                    return false;

            return true;
        }

        // from_chars leaves the value alone when a number lies beyond a
        // double's range. Whether it is too large or too small follows from
        // the power of ten of its first significant digit plus the exponent.
        // [c, end) is the number as from_chars matched it.
        bool isAboveOne (const char* c, const char* end)
        {
            std::int64_t leadingPower = 0;
            bool significant = false;

            for (; c != end && isDigit (*c); ++c)
            {
                significant = significant || *c != '0';

                if (significant)
                    ++leadingPower;
            }

            if (c != end && *c == '.')
            {
                for (++c; c != end && isDigit (*c); ++c)
                {
                    if (significant)
                        continue;

                    if (*c == '0')
                        --leadingPower;
                    else
                        significant = true;
                }
            }

            std::int64_t exponent = 0;
            bool negativeExponent = false;

            if (c != end && (*c == 'e' || *c == 'E'))
            {
                ++c;

                if (c != end && (*c == '+' || *c == '-'))
                    negativeExponent = *c++ == '-';

                // Far beyond any text's length, so the sum below can't be fooled.
                constexpr std::int64_t exponentCap = 1'000'000'000'000;

                for (; c != end && isDigit (*c); ++c)
                    exponent = std::min (exponent * 10 + (*c - '0'), exponentCap);
            }

            return leadingPower + (negativeExponent ? -exponent : exponent) > 0;
        }

        // A stored value as a number: text as readStoredNumber reads it,
        // anything else (nothing, or the binary data of a "base64:"
        // attribute) as JUCE converts it.
        double readNumber (const juce::var& value)
        {
            return value.isString() ? readStoredNumber (value.toString()) : static_cast<double> (value);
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

        // Left as text, a value would be read by the parameter tree through
        // JUCE's own number reader, which rounds differently on different
        // platforms (the MinGW build reads "1.118" a step low). As numbers, the
        // values are the same everywhere; and a NaN, which no range limit
        // catches, never reaches the audio thread.
        void storeValuesAsNumbers (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& tree)
        {
            for (auto child : tree)
            {
                if (! child.hasProperty (valueProperty))
                    continue;

                if (parameters.getParameter (child.getProperty (idProperty).toString()) == nullptr)
                    continue;

                child.setProperty (valueProperty, readNumber (child.getProperty (valueProperty)), nullptr);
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

    double readStoredNumber (const juce::String& text)
    {
        constexpr auto infinity = std::numeric_limits<double>::infinity();

        const char* c = text.toRawUTF8();
        const char* const end = c + text.getNumBytesAsUTF8();

        while (c != end && isWhitespace (*c))
            ++c;

        const bool negative = c != end && *c == '-';

        if (c != end && (*c == '-' || *c == '+'))
            ++c;

        if (startsWithWord (c, end, "nan"))
            return 0.0;

        if (startsWithWord (c, end, "inf"))
            return negative ? -infinity : infinity;

        // from_chars would take a second sign, which JUCE doesn't.
        if (c == end || ! (isDigit (*c) || *c == '.'))
            return 0.0;

        double magnitude = 0.0;
        const auto [numberEnd, error] = std::from_chars (c, end, magnitude);

        if (error == std::errc::result_out_of_range)
            magnitude = isAboveOne (c, numberEnd) ? infinity : 0.0;
        else if (error != std::errc())
            return 0.0;

        return negative ? -magnitude : magnitude;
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
        storeValuesAsNumbers (parameters, tree);
        limitShape (tree);
        addMissingParameters (parameters, tree);

        parameters.replaceState (tree);
    }
}
