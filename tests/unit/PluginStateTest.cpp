/*
 * Checks that DravoneAudioProcessor's getStateInformation and setStateInformation turn parameter
 * values into a framed XML block and back, through whole save and restore cycles. The helpers in
 * the anonymous namespace build blocks in the saved layout (4-byte magic, 4-byte little-endian
 * text length, the text, a zero byte), read them back as text or XML, and set or read parameters
 * in real units through the processor's parameter tree. Most tests first move values off their
 * defaults, then edit the saved XML or raw text, restore it into a new processor, and compare
 * every parameter value or the bytes of the next save. They cover the exact layout of a fresh
 * save, which parameters are filled in or limited, the order of children, kept unknown content,
 * accepted and rejected framing and markup, limits on size, and state that a restore leaves alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/DravoneAudioProcessor.h"
#include "engine/Parameters.h"

namespace
{
    // Returns what getStateInformation writes; several tests compare two such blocks byte for
    // byte, so a save must be deterministic for them to pass.
    juce::MemoryBlock saveOf (DravoneAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    void restore (DravoneAudioProcessor& p, const juce::MemoryBlock& block)
    {
        p.setStateInformation (block.getData(), (int) block.getSize());
    }

    // Builds the value from four bytes starting at offset, least significant first: bytes 02 01 00
    // 00 give 0x102. The caller must keep offset + 4 within the block.
    std::uint32_t readLittleEndian (const juce::MemoryBlock& block, size_t offset)
    {
        const auto* b = static_cast<const std::uint8_t*> (block.getData()) + offset;
        return (std::uint32_t) b[0] | ((std::uint32_t) b[1] << 8) | ((std::uint32_t) b[2] << 16) | ((std::uint32_t) b[3] << 24);
    }

    // Inverse of readLittleEndian: writes value's four bytes least significant first over existing
    // bytes, so offset + 4 must lie inside the block.
    void writeLittleEndian (juce::MemoryBlock& block, size_t offset, std::uint32_t value)
    {
        auto* b = static_cast<std::uint8_t*> (block.getData()) + offset;
        for (int i = 0; i < 4; ++i)
            b[i] = (std::uint8_t) (value >> (8 * i));
    }

    // A block in the saved layout: magic, length, text, zero byte.
    juce::MemoryBlock blockFromText (const std::string& text, std::uint32_t magic = 0x21324356u)
    {
        // 8 header bytes, the text, then one more byte; the true argument zero-fills the block, so
        // that last byte is the closing zero without an explicit write. A 5-byte text gives a
        // 14-byte block.
        juce::MemoryBlock block (8 + text.size() + 1, true);
        writeLittleEndian (block, 0, magic);
        // The length counts only the text, not the closing zero, as in the processor's own saves
        // (size minus 9).
        writeLittleEndian (block, 4, (std::uint32_t) text.size());
        std::memcpy (static_cast<char*> (block.getData()) + 8, text.data(), text.size());
        return block;
    }

    std::string textOf (const juce::MemoryBlock& block)
    {
        // Takes exactly as many bytes after the 8-byte header as the length field names, so the
        // closing zero is not part of the result.
        return std::string (static_cast<const char*> (block.getData()) + 8, readLittleEndian (block, 4));
    }

    std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
    {
        // Callers check the result against null, which is how they tell that a block could not be
        // read as XML.
        return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    }

    juce::MemoryBlock blockFromXml (const juce::XmlElement& xml)
    {
        juce::MemoryBlock block;
        // JUCE's own framing of an XML element, used to restore from XML edited in memory.
        juce::AudioProcessor::copyXmlToBinary (xml, block);
        return block;
    }

    float valueOf (DravoneAudioProcessor& p, const char* id)
    {
        // The raw value is in the parameter's real units, not the normalised 0..1 value.
        return p.parameters.getRawParameterValue (id)->load();
    }

    void set (DravoneAudioProcessor& p, const char* id, float value)
    {
        auto* param = p.parameters.getParameter (id);
        // The real value is turned into the 0..1 form first because setValueNotifyingHost takes
        // normalised values.
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    std::vector<float> allValues (DravoneAudioProcessor& p)
    {
        // Values follow the order of dravone::parameters::ids, so two vectors compare parameter by
        // parameter.
        std::vector<float> values;
        for (const auto* id : dravone::parameters::ids)
            values.push_back (valueOf (p, id));
        return values;
    }

    std::vector<juce::String> childIds (const juce::XmlElement& xml)
    {
        std::vector<juce::String> ids;
        // Children come in document order; a child without an id contributes an empty string.
        for (auto* child : xml.getChildIterator())
            ids.push_back (child->getStringAttribute ("id"));
        return ids;
    }

    juce::XmlElement* childWithId (juce::XmlElement& xml, const char* id)
    {
        // First child whose id matches, or null when none does.
        return xml.getChildByAttribute ("id", id);
    }

    // Moves every parameter away from its default, so that a restore that
    // touches a parameter, or one that wrongly leaves it alone, shows.
    void setNonDefaults (DravoneAudioProcessor& p)
    {
        // Sixteen entries, one for each PARAM child of a fresh save, and each differs from the
        // default shown in the fresh block (frequency 48 against 45, glide 250 against 0).
        const std::pair<const char*, float> values[] = {
            { "frequency", 48.0f }, { "level", 0.5f },   { "dry", 0.25f },       { "threshold", 0.4f },
            { "sustain", 900.0f },  { "release", 777.0f }, { "tune", -33.0f },   { "humanize", 12.0f },
            { "midiFollow", 1.0f }, { "polarity", 1.0f }, { "output", -6.0f },   { "bassReduce", 18.0f },
            { "bassFrequency", 140.0f }, { "shape", 0.1f }, { "drive", 7.2f },   { "glide", 250.0f },
        };

        for (const auto& [id, value] : values)
            set (p, id, value);
    }
}

TEST (PluginState, FreshInstanceWritesExactBlock)
{
    DravoneAudioProcessor p;
    const auto block = saveOf (p);

    // A fresh save lists its children in alphabetical order of id, one line per child with no
    // whitespace between them.
    const std::string expectedText =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <dravone>"
        "<PARAM id=\"bassFrequency\" value=\"90.0\"/>"
        "<PARAM id=\"bassReduce\" value=\"0.0\"/>"
        "<PARAM id=\"drive\" value=\"0.0\"/>"
        "<PARAM id=\"dry\" value=\"1.0\"/>"
        "<PARAM id=\"frequency\" value=\"45.0\"/>"
        "<PARAM id=\"glide\" value=\"0.0\"/>"
        "<PARAM id=\"humanize\" value=\"0.0\"/>"
        // The default 0.1 after the tree's round trip through the skewed 0..1 range.
        "<PARAM id=\"level\" value=\"0.09999999403953552\"/>"
        "<PARAM id=\"midiFollow\" value=\"0.0\"/>"
        "<PARAM id=\"output\" value=\"0.0\"/>"
        "<PARAM id=\"polarity\" value=\"0.0\"/>"
        "<PARAM id=\"release\" value=\"150.0\"/>"
        "<PARAM id=\"shape\" value=\"0.0\"/>"
        "<PARAM id=\"sustain\" value=\"180.0\"/>"
        "<PARAM id=\"threshold\" value=\"0.8199999928474426\"/>"
        "<PARAM id=\"tune\" value=\"0.0\"/>"
        "</dravone>";

    // At least the 8 header bytes plus the closing zero.
    ASSERT_GE (block.getSize(), 9u);
    const auto* bytes = static_cast<const std::uint8_t*> (block.getData());
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (bytes), 4), "VC2!");
    // The length field equals the block size minus 8 header bytes minus the closing zero.
    EXPECT_EQ (readLittleEndian (block, 4), block.getSize() - 9);
    EXPECT_EQ (textOf (block), expectedText);
    EXPECT_EQ (block.getSize(), expectedText.size() + 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);
}

TEST (PluginState, RoundTripReproducesValuesAndBytes)
{
    DravoneAudioProcessor source;
    setNonDefaults (source);
    const auto saved = saveOf (source);
    // The same state saved twice must give identical bytes, which later byte comparisons rely on.
    EXPECT_EQ (saveOf (source), saved) << "saving twice without a change must give the same block";

    DravoneAudioProcessor target;
    restore (target, saved);

    EXPECT_EQ (allValues (target), allValues (source));
    // The restore keeps the order of children and the value texts, so the next save repeats the
    // source's bytes exactly.
    EXPECT_EQ (saveOf (target), saved);
}

TEST (PluginState, FirstParameterSetFillsInTheSixLaterParameters)
{
    DravoneAudioProcessor p;
    setNonDefaults (p);

    // Ten ids make up the first set; the saved XML below holds only these, as an older save would.
    const std::pair<const char*, float> stored[] = {
        { "tune", 12.0f },      { "frequency", 41.0f }, { "level", 0.75f },    { "dry", 1.5f },     { "threshold", 0.2f },
        { "sustain", 1234.0f }, { "release", 321.0f },  { "humanize", 55.0f }, { "polarity", 0.0f }, { "output", 3.0f },
    };

    juce::XmlElement xml ("dravone");
    for (const auto& [id, value] : stored)
    {
        auto* child = xml.createNewChildElement ("PARAM");
        child->setAttribute ("id", id);
        // The float overload writes the value as decimal text, so a value may come back one float
        // step off, hence EXPECT_FLOAT_EQ below.
        child->setAttribute ("value", value);
    }

    restore (p, blockFromXml (xml));

    for (const auto& [id, value] : stored)
        EXPECT_FLOAT_EQ (valueOf (p, id), value) << id;

    const std::pair<const char*, float> filledIn[] = { { "bassReduce", 0.0f }, { "bassFrequency", 90.0f },
                                                       { "midiFollow", 0.0f }, { "shape", 0.0f },
                                                       { "drive", 0.0f },      { "glide", 0.0f } };
    // These six were moved off their defaults by setNonDefaults, so an exact default proves they
    // were filled in rather than left alone.
    for (const auto& [id, value] : filledIn)
        EXPECT_EQ (valueOf (p, id), value) << id;

    const auto resaved = xmlOf (saveOf (p));
    ASSERT_NE (resaved, nullptr);
    const std::vector<juce::String> expectedOrder { "tune",     "frequency",  "level",         "dry",
                                                    "threshold", "sustain",   "release",       "humanize",
                                                    "polarity", "output",     "bassReduce",    "bassFrequency",
                                                    "midiFollow", "shape",    "drive",         "glide" };
    // The stored children keep their order and the six filled-in ones are appended after them in
    // this fixed order.
    EXPECT_EQ (childIds (*resaved), expectedOrder);
}

TEST (PluginState, StoredValuesAreLimitedOrFilledIn)
{
    enum class Edit
    {
        setValue,      // the child's "value" becomes text
        dropValue,     // the child loses its "value"
        dropChild,     // the child is removed
        appendDuplicate // a second child with the same id and text as "value"
    };

    struct Case
    {
        const char* id;
        Edit edit;
        const char* text;
        float before, expected;
    };

    // Values are limited to each parameter's range: frequency "60" comes back as 50 and "12" as
    // 39, so its range ends there; "not a number" reads as 0 and threshold then limits it to 0.01.
    // A missing first-set child (tune, release) keeps the value set before; a missing value on a
    // later parameter gives its default.
    const Case cases[] = {
        { "shape", Edit::setValue, "0.5", 0.1f, 0.2f },
        { "shape", Edit::setValue, "-1", 0.1f, 0.0f },
        { "shape", Edit::dropValue, nullptr, 0.1f, 0.0f },
        { "shape", Edit::setValue, "nan", 0.1f, 0.0f },
        { "frequency", Edit::setValue, "60", 45.0f, 50.0f },
        { "frequency", Edit::setValue, "12", 45.0f, 39.0f },
        { "bassFrequency", Edit::dropValue, nullptr, 200.0f, 90.0f },
        { "bassReduce", Edit::dropValue, nullptr, 30.0f, 0.0f },
        { "midiFollow", Edit::dropValue, nullptr, 1.0f, 0.0f },
        { "drive", Edit::dropValue, nullptr, 6.0f, 0.0f },
        { "glide", Edit::dropValue, nullptr, 300.0f, 0.0f },
        { "tune", Edit::dropChild, nullptr, 37.0f, 37.0f },
        { "release", Edit::dropChild, nullptr, 999.0f, 999.0f },
        { "threshold", Edit::setValue, "not a number", 0.5f, 0.01f },
        { "output", Edit::setValue, "inf", 0.0f, 24.0f },
        { "output", Edit::setValue, "-inf", 0.0f, -24.0f },
        { "output", Edit::setValue, "1e300", 0.0f, 24.0f },
        // JUCE's text reader turns "nan" into a NaN, which no range limit catches:
        // it must arrive as 0 (then limited), never as a NaN on the audio thread.
        { "output", Edit::setValue, "nan", 6.0f, 0.0f },
        { "dry", Edit::setValue, "NaN", 1.5f, 0.0f },
        { "frequency", Edit::setValue, "-nan", 45.0f, 39.0f },
        { "tune", Edit::setValue, "nan", 20.0f, 0.0f },
        { "dry", Edit::appendDuplicate, "1.5", 0.5f, 1.5f },
    };

    // Each case edits its own copy of a fresh save, so the single edit is the only difference from
    // a block known to be good.
    DravoneAudioProcessor fresh;
    const auto freshXml = xmlOf (saveOf (fresh));
    ASSERT_NE (freshXml, nullptr);

    for (const auto& c : cases)
    {
        juce::XmlElement xml (*freshXml);
        auto* child = childWithId (xml, c.id);
        ASSERT_NE (child, nullptr);

        switch (c.edit)
        {
            case Edit::setValue: child->setAttribute ("value", c.text); break;
            case Edit::dropValue: child->removeAttribute ("value"); break;
            // The true argument deletes the child; child is not used after this.
            case Edit::dropChild: xml.removeChildElement (child, true); break;
            case Edit::appendDuplicate:
            {
                auto* duplicate = xml.createNewChildElement ("PARAM");
                duplicate->setAttribute ("id", c.id);
                duplicate->setAttribute ("value", c.text);
                break;
            }
        }

        DravoneAudioProcessor p;
        // before differs from expected in most cases, so a restore that wrongly leaves the
        // parameter alone fails the check.
        set (p, c.id, c.before);
        restore (p, blockFromXml (xml));

        const float value = valueOf (p, c.id);
        // For the duplicate dry case the fresh child says 1.0 and the appended one 1.5, and 1.5 is
        // expected, so the later child with an id decides.
        EXPECT_NEAR (value, c.expected, 1e-6) << c.id << " " << (c.text != nullptr ? c.text : "(none)");

        // Every parameter is checked, not only the edited one, because a NaN anywhere would reach
        // the audio thread.
        for (const auto* id : dravone::parameters::ids)
            EXPECT_FALSE (std::isnan (valueOf (p, id))) << id;
    }
}

TEST (PluginState, MissingChildKeepsCurrentValueAndIsAppendedLast)
{
    DravoneAudioProcessor fresh;
    auto xml = xmlOf (saveOf (fresh));
    ASSERT_NE (xml, nullptr);
    // tune and humanize belong to the first set and bassReduce to the later six, so both rules are
    // tested in one restore.
    xml->removeChildElement (childWithId (*xml, "tune"), true);
    xml->removeChildElement (childWithId (*xml, "bassReduce"), true);
    xml->removeChildElement (childWithId (*xml, "humanize"), true);

    DravoneAudioProcessor p;
    set (p, "tune", 37.0f);
    set (p, "humanize", 40.0f);
    set (p, "bassReduce", 24.0f);
    restore (p, blockFromXml (*xml));

    // A first-set parameter that is missing keeps its value; a later one gets its default.
    EXPECT_EQ (valueOf (p, "tune"), 37.0f);
    EXPECT_EQ (valueOf (p, "humanize"), 40.0f);
    // bassReduce was set to 24 but is missing and a later parameter, so it drops to its default of
    // 0.
    EXPECT_EQ (valueOf (p, "bassReduce"), 0.0f);

    const auto resaved = xmlOf (saveOf (p));
    ASSERT_NE (resaved, nullptr);
    const std::vector<juce::String> expectedOrder { "bassFrequency", "drive",    "dry",      "frequency", "glide",
                                                    "level",         "midiFollow", "output", "polarity",  "release",
                                                    "shape",         "sustain",  "threshold", "bassReduce", "humanize",
                                                    "tune" };
    // The 13 remaining children keep the fresh alphabetical order; the three missing ones are
    // appended in alphabetical order, neither the order of removal nor that of the set calls.
    EXPECT_EQ (childIds (*resaved), expectedOrder);
}

TEST (PluginState, RootTagIsMatchedIgnoringCaseAndKept)
{
    DravoneAudioProcessor source;
    setNonDefaults (source);
    auto xml = xmlOf (saveOf (source));
    ASSERT_NE (xml, nullptr);
    // Only the case of the root tag changes, so any difference in values comes from how the tag is
    // matched.
    xml->setTagName ("DRAVONE");

    DravoneAudioProcessor p;
    restore (p, blockFromXml (*xml));
    EXPECT_EQ (allValues (p), allValues (source));

    const auto resaved = xmlOf (saveOf (p));
    ASSERT_NE (resaved, nullptr);
    // The tag is written back as it was read rather than in the processor's own spelling.
    EXPECT_EQ (resaved->getTagName(), "DRAVONE");

    // Lower case is accepted again afterwards.
    DravoneAudioProcessor fresh;
    // Restoring a lower-case block into the same instance shows that reading the upper-case tag
    // left no requirement behind.
    restore (p, saveOf (fresh));
    EXPECT_EQ (allValues (p), allValues (fresh));
}

TEST (PluginState, UnknownContentIsKeptAndWrittenBack)
{
    DravoneAudioProcessor fresh;
    auto xml = xmlOf (saveOf (fresh));
    ASSERT_NE (xml, nullptr);
    // An unknown attribute on the root must come back in the next save.
    xml->setAttribute ("build", "experimental");

    auto* unknownParam = new juce::XmlElement ("PARAM");
    unknownParam->setAttribute ("id", "futureKnob");
    unknownParam->setAttribute ("value", "3.5");
    // The element passes to xml, which deletes it; index 3 puts it among the known children so
    // that their order around it is checked too.
    xml->insertChildElement (unknownParam, 3);

    auto* other = xml->createNewChildElement ("NOTES");

    // Nested well below the reader's limit, comments and quoted '>' along the way.
    auto* level = other;
    // NOTES plus 60 levels below it under the root makes 62 levels, under the 64 accepted in
    // LimitsOnElementsNestingAndAttributes.
    for (int i = 0; i < 60; ++i)
    {
        level = level->createNewChildElement ("NEST");
        level->setAttribute ("depth", i);
    }
    // Of the control characters, XML can carry only tab, line feed and carriage return.
    level->setAttribute ("marks", juce::String ("a > b, c/> & \"d\" 'e' \t\n\r") + juce::String::charToString (0x1d11e));
    other->setAttribute ("text", juce::String (juce::CharPointer_UTF8 ("kept as is: \xc3\xa9 \xe2\x82\xac \xf0\x9d\x84\x9e")));

    DravoneAudioProcessor p;
    restore (p, blockFromXml (*xml));
    // The unknown futureKnob child changes no known parameter, so the values stay those of a fresh
    // instance.
    EXPECT_EQ (allValues (p), allValues (fresh));

    const auto resaved = xmlOf (saveOf (p));
    ASSERT_NE (resaved, nullptr);
    // false means attribute order counts as well, so everything unknown must come back in place,
    // not merely be present.
    EXPECT_TRUE (resaved->isEquivalentTo (xml.get(), false));
}

TEST (PluginState, AcceptsBlocksThatDifferOnlyInTheirFraming)
{
    DravoneAudioProcessor source;
    setNonDefaults (source);
    const auto good = saveOf (source);

    // The length field claims more than is there: the bytes present are used.
    auto overlong = good;
    // Far larger than the bytes present, yet below 2^31, the smallest length
    // UnusableBlocksChangeNothing rejects.
    writeLittleEndian (overlong, 4, 0x7fffffffu);

    // Without the closing zero byte.
    juce::MemoryBlock unterminated (good.getData(), good.getSize() - 1);

    // A second processing instruction before the root element is harmless.
    auto withPrologInstruction = textOf (good);
    // The extra instruction goes right before the root element, after the XML declaration.
    withPrologInstruction.insert (withPrologInstruction.find ("<dravone"), "<?other x?> ");
    auto prologInstruction = blockFromText (withPrologInstruction);

    // Markup-like text where XML does not take it as markup.
    auto withInertMarkup = textOf (good);
    // A comment, an element whose attribute holds references and a quoted '>', a CDATA section and
    // character references in text, all placed before the dry child.
    withInertMarkup.insert (withInertMarkup.find ("<PARAM id=\"dry\""),
                            "<!-- </a></a> --><NOTE text=\"x > y &lt;/a> &amp;&lt;&gt;&quot;&apos;&#233;&#x1D11E;&#9;\" "
                            "/><![CDATA[ </b> ]]>&amp;&#10;");
    auto inertMarkup = blockFromText (withInertMarkup);

    for (const auto* block : { &overlong, &unterminated, &prologInstruction, &inertMarkup })
    {
        DravoneAudioProcessor p;
        restore (p, *block);
        // Each variant must give all of source's values, not only be accepted.
        EXPECT_EQ (allValues (p), allValues (source));
    }
}

// Markup that saved states never hold but that XML allows is read as XML
// reads it: the values come through as they were saved.
TEST (PluginState, WellFormedMarkupIsReadAsXmlReadsIt)
{
    DravoneAudioProcessor source;
    setNonDefaults (source);
    const auto good = saveOf (source);
    const auto goodText = textOf (good);
    const auto xml = xmlOf (good);
    ASSERT_NE (xml, nullptr);

    // Puts markup just before the dry child, so the dry child itself follows the inserted text.
    auto insertedBeforeDry = [&] (const std::string& markup)
    {
        auto text = goodText;
        text.insert (goodText.find ("<PARAM id=\"dry\""), markup);
        return text;
    };

    // The children written anew, each value and id through the given function.
    auto rewritten = [&] (const std::function<std::string (const std::string& id, const std::string& value)>& writeChild)
    {
        std::string text = "<dravone>";
        for (auto* child : xml->getChildIterator())
            text += writeChild (child->getStringAttribute ("id").toStdString(), child->getStringAttribute ("value").toStdString());
        return text + "</dravone>";
    };

    // Turns each byte into a character reference, decimal at even positions and hex at odd ones:
    // "dry" becomes "&#100;&#x72;&#121;".
    auto asReferences = [] (const std::string& plain)
    {
        std::string referenced;
        for (size_t i = 0; i < plain.size(); ++i)
        {
            const auto code = (unsigned char) plain[i];
            referenced += i % 2 == 0 ? "&#" + std::to_string (code) + ";"
                                     : "&#x" + juce::String::toHexString ((int) code).toStdString() + ";";
        }
        return referenced;
    };

    // The comment and CDATA cases hide a dry child with value 0, so reading inside them would
    // change dry.
    const std::pair<const char*, std::string> texts[] = {
        { "line breaks and indentation", xml->toString().toStdString() },
        { "no XML declaration", goodText.substr (goodText.find ("<dravone")) },
        { "byte order mark", "\xef\xbb\xbf" + goodText },
        { "attributes in any order, other quotes and whitespace",
          rewritten ([] (const std::string& id, const std::string& value)
                     { return "\n  <PARAM\tvalue = '" + value + "'\r\n id='" + id + "' ></PARAM >"; }) },
        { "character references in ids and values",
          rewritten ([&] (const std::string& id, const std::string& value)
                     { return "<PARAM id=\"" + asReferences (id) + "\" value=\"" + asReferences (value) + "\"/>"; }) },
        { "comments holding '&' and markup", insertedBeforeDry ("<!-- & &x; <PARAM id=\"dry\" value=\"0\"/> -->") },
        { "text and CDATA holding markup",
          insertedBeforeDry ("text &amp; more<![CDATA[<PARAM id=\"dry\" value=\"0\"/> & </dravone>]]>") },
        { "processing instructions inside the document", insertedBeforeDry ("<?pi data?>text<?other?>") + "<?after?><!-- end -->\n" },
    };

    for (const auto& [name, text] : texts)
    {
        DravoneAudioProcessor p;
        restore (p, blockFromText (text));
        EXPECT_EQ (allValues (p), allValues (source)) << name;

        const auto resaved = xmlOf (saveOf (p));
        ASSERT_NE (resaved, nullptr) << name;
        // Equal ids show that ids written as references were read as plain ids and that no hidden
        // child was added.
        EXPECT_EQ (childIds (*resaved), childIds (*xml)) << name;
    }

    // The text is UTF-8, whatever encoding its declaration names.
    auto otherEncoding = goodText;
    // Only the declaration changes; the bytes of the note attribute below stay UTF-8.
    otherEncoding.replace (otherEncoding.find ("UTF-8"), 5, "ISO-8859-1");
    otherEncoding.replace (otherEncoding.find ("<dravone>"), 9, "<dravone note=\"\xc3\xa9\">");

    DravoneAudioProcessor p;
    restore (p, blockFromText (otherEncoding));
    EXPECT_EQ (allValues (p), allValues (source));
    const auto resaved = xmlOf (saveOf (p));
    ASSERT_NE (resaved, nullptr);
    // The two bytes C3 A9 are read as one UTF-8 character, U+00E9, not as two Latin-1 characters.
    EXPECT_EQ (resaved->getStringAttribute ("note"), juce::String::charToString (0xe9));
}

// Saved states hold 17 elements, nested two deep, with two attributes each;
// the limits lie far above that, and a text right at them is still read.
TEST (PluginState, LimitsOnElementsNestingAndAttributes)
{
    DravoneAudioProcessor source;
    setNonDefaults (source);
    const auto goodText = textOf (saveOf (source));
    const auto rootEnd = goodText.find ("</dravone>");

    // levels opening tags, then as many closing ones, so the innermost element lies levels deep
    // below the root.
    auto nested = [] (int levels)
    {
        std::string text;
        for (int i = 0; i < levels; ++i)
            text += "<n>";
        for (int i = 0; i < levels; ++i)
            text += "</n>";
        return text;
    };

    // count empty elements side by side.
    auto siblings = [] (int count)
    {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += "<n/>";
        return text;
    };

    // One empty element carrying count empty attributes named a0, a1 and so on.
    auto withAttributes = [] (int count)
    {
        std::string text = "<n";
        for (int i = 0; i < count; ++i)
            text += " a" + std::to_string (i) + "=\"\"";
        return text + "/>";
    };

    struct Case
    {
        const char* name;
        std::string markup; // inserted at the end of the root element
        bool accepted;
    };

    // The root and its 16 children count among the elements and the levels.
    const Case cases[] = {
        { "64 levels", nested (63), true },
        { "65 levels", nested (64), false },
        { "1024 elements", siblings (1024 - 17), true },
        { "1025 elements", siblings (1025 - 17), false },
        { "64 attributes", withAttributes (64), true },
        { "65 attributes", withAttributes (65), false },
    };

    for (const auto& c : cases)
    {
        DravoneAudioProcessor p;
        // glide differs from source's 250, so a rejected block (values kept) and an accepted one
        // (source's values) give different results.
        set (p, "glide", 123.0f);
        const auto valuesBefore = allValues (p);

        // The markup goes right before the closing root tag, after all saved children.
        restore (p, blockFromText (goodText.substr (0, rootEnd) + c.markup + goodText.substr (rootEnd)));
        EXPECT_EQ (allValues (p), c.accepted ? allValues (source) : valuesBefore) << c.name;
    }
}

// The parameter tree gets the stored texts as numbers, read once here, and
// the next save writes those numbers rather than the texts.
TEST (PluginState, ValueTextsReachTheTreeAsNumbers)
{
    struct Case
    {
        const char* id;
        const char* text;
        float expected;
        const char* savedText;
    };

    // "--3" holds no number and reads as 0, which lies inside output's range; "1.5E2" is 150 with
    // an upper-case exponent.
    const Case cases[] = {
        { "dry", " 0.5abc", 0.5f, "0.5" },
        { "dry", "\t+1.25e0x", 1.25f, "1.25" },
        { "output", "-3", -3.0f, "-3.0" },
        { "output", "--3", 0.0f, "0.0" },
        { "bassFrequency", "1.5E2", 150.0f, "150.0" },
    };

    DravoneAudioProcessor fresh;
    const auto freshXml = xmlOf (saveOf (fresh));
    ASSERT_NE (freshXml, nullptr);

    for (const auto& c : cases)
    {
        juce::XmlElement xml (*freshXml);
        childWithId (xml, c.id)->setAttribute ("value", c.text);

        DravoneAudioProcessor p;
        // 10 differs from every expected value, so a text the restore skipped would show.
        set (p, c.id, 10.0f);
        restore (p, blockFromXml (xml));
        EXPECT_EQ (valueOf (p, c.id), c.expected) << c.id << " " << c.text;

        const auto resaved = xmlOf (saveOf (p));
        ASSERT_NE (resaved, nullptr);
        // The saved text is written from the number, so " 0.5abc" comes back as "0.5", not as the
        // stored text.
        EXPECT_EQ (childWithId (*resaved, c.id)->getStringAttribute ("value"), c.savedText) << c.id << " " << c.text;
    }
}

TEST (PluginState, UnusableBlocksChangeNothing)
{
    // Every block below would change every parameter if it were wrongly accepted.
    DravoneAudioProcessor other;
    setNonDefaults (other);
    const auto good = saveOf (other);
    const auto goodText = textOf (good);

    // A good block whose length field says length; its bytes stay unchanged.
    auto withLength = [&] (std::uint32_t length)
    {
        auto b = good;
        writeLittleEndian (b, 4, length);
        return b;
    };

    // The same XML under another root tag.
    auto withRoot = [&] (const char* tag)
    {
        auto xml = xmlOf (good);
        xml->setTagName (tag);
        return blockFromXml (*xml);
    };

    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
        // -2 marks "no override" because -1 is itself a case.
        int sizeOverride = -2; // -2: use the block's size
    };

    std::vector<Case> cases;
    cases.push_back ({ "empty", {} });
    cases.push_back ({ "header only", juce::MemoryBlock (good.getData(), 8) });
    cases.push_back ({ "other magic", blockFromText (goodText, 0x21334356u) });
    cases.push_back ({ "length 0", withLength (0) });
    // 2^31 and above are rejected, while 0x7fffffff is accepted in
    // AcceptsBlocksThatDifferOnlyInTheirFraming.
    cases.push_back ({ "length 2^31", withLength (0x80000000u) });
    cases.push_back ({ "length 2^31 + 16", withLength (0x80000010u) });
    cases.push_back ({ "length 2^32 - 1", withLength (0xffffffffu) });
    // The good block, passed with a size of -1.
    cases.push_back ({ "negative size", good, -1 });
    // Matching ignores case but needs the whole tag: a longer tag and a prefix are both refused.
    cases.push_back ({ "other root", withRoot ("dravonex") });
    cases.push_back ({ "root prefix", withRoot ("drav") });
    cases.push_back ({ "not XML", blockFromText ("this is no state") });
    // A text of a single zero byte, then the closing zero.
    cases.push_back ({ "empty text", blockFromText (std::string (1, '\0')) });
    cases.push_back ({ "truncated XML", blockFromText (goodText.substr (0, goodText.size() / 2)) });

    // Nesting this deep would exhaust the stack in JUCE's recursive tree code.
    auto deeplyNested = goodText;
    const int levels = 100000;
    std::string nest;
    for (int i = 0; i < levels; ++i)
        nest += "<n>";
    for (int i = 0; i < levels; ++i)
        nest += "</n>";
    // The nesting goes before the dry child, so accepting it would still change the values.
    deeplyNested.insert (goodText.find ("<PARAM id=\"dry\""), nest);
    cases.push_back ({ "nested 100000 deep", blockFromText (deeplyNested) });

    const auto rootEnd = goodText.find ("</dravone>");
    auto insertedInRoot = [&] (const std::string& markup)
    {
        return blockFromText (goodText.substr (0, rootEnd) + markup + goodText.substr (rootEnd));
    };

    // Not well-formed XML.
    cases.push_back ({ "text ends in a hex reference", blockFromText (goodText.substr (0, rootEnd) + "&#x4") });
    cases.push_back ({ "attribute ends in a hex reference", blockFromText (goodText.substr (0, rootEnd) + "<N a=\"&#x4") });
    cases.push_back ({ "unknown entity holding markup", insertedInRoot ("&<a>&#x1;") });
    cases.push_back ({ "undefined entity", insertedInRoot ("<N a=\"&x;\"/>") });
    cases.push_back ({ "reference to character 0", insertedInRoot ("&#0;") });
    // JUCE's writer escapes control characters so, but XML has no such characters.
    cases.push_back ({ "reference to character 1", insertedInRoot ("<N a=\"&#1;\"/>") });
    // A jumbled save whose quotes leave "&<a>&#x1;" outside any attribute.
    cases.push_back ({ "stray quotes hiding an unknown entity",
                       blockFromText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <dravone><PARA.0\"/><PARAM id=\"frequency\" "
                                      "value=<PARAM id=N4juce\"glide\" value=\"0.0\"/><PARAM.0\"/>&<a>&#x1;</dravone>") });
    cases.push_back ({ "instruction inside an attribute", insertedInRoot ("<N a=\"<?z?>\"/>") });
    cases.push_back ({ "mismatched end tag", insertedInRoot ("<N></M>") });
    cases.push_back ({ "text after the root element", blockFromText (goodText + "x") });
    {
        auto duplicated = goodText;
        // Inserted after the quote that closes dry's value, giving the dry child two value
        // attributes.
        duplicated.insert (goodText.find ("\"/>", goodText.find ("<PARAM id=\"dry\"")) + 1, " value=\"0.5\"");
        cases.push_back ({ "duplicate attribute", blockFromText (duplicated) });
    }

    // A document type could declare entities that expand or that name
    // outside resources.
    auto withDocumentType = [&] (const std::string& declaration, const std::string& content)
    {
        auto text = goodText;
        text.insert (goodText.find ("<dravone"), declaration);
        text.insert (text.find ("</dravone>"), content);
        return blockFromText (text);
    };
    cases.push_back ({ "document type", withDocumentType ("<!DOCTYPE dravone [<!ENTITY e \"<a>&#x1\">]>", "") });
    cases.push_back ({ "external document type", withDocumentType ("<!DOCTYPE dravone SYSTEM \"state.dtd\">", "") });
    cases.push_back ({ "external entity",
                       withDocumentType ("<!DOCTYPE dravone [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>", "<N a=\"&x;\"/>&x;") });
    cases.push_back ({ "entities expanding tenfold per level",
                       withDocumentType ("<!DOCTYPE dravone [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                                         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>",
                                         "<N a=\"&d;\">&d;</N>") });

    // Far beyond the limits on elements and attributes.
    {
        // Far above the 1024 elements and 64 attributes that LimitsOnElementsNestingAndAttributes
        // accepts.
        std::string siblings;
        for (int i = 0; i < 2000; ++i)
            siblings += "<n/>";
        cases.push_back ({ "2000 elements", insertedInRoot (siblings) });

        std::string attributes = "<n";
        for (int i = 0; i < 20000; ++i)
            attributes += " a" + std::to_string (i) + "=\"\"";
        cases.push_back ({ "20000 attributes on one element", insertedInRoot (attributes + "/>") });
    }

    // Malformed UTF-8.
    cases.push_back ({ "lead byte at the end", blockFromText (goodText.substr (0, goodText.size() - 1) + "\xff") });
    cases.push_back ({ "cut sequence at the end", blockFromText (goodText + "\xf0\x9d") });
    // A three-byte lead E2 followed by a zero byte before its continuation bytes.
    cases.push_back ({ "lead byte before a zero", blockFromText (goodText + std::string ("\xe2\0\x80\x93", 4)) });
    // A lone continuation byte 60 bytes into the text, inside the part before the children.
    cases.push_back ({ "stray continuation byte", blockFromText (goodText.substr (0, 60) + "\x80" + goodText.substr (60)) });

    for (const auto& c : cases)
    {
        DravoneAudioProcessor p;
        set (p, "glide", 123.0f);
        // Two values off their defaults make valuesBefore differ from both a fresh instance and
        // other.
        set (p, "bassReduce", 9.0f);
        const auto valuesBefore = allValues (p);
        const auto blockBefore = saveOf (p);

        const int size = c.sizeOverride == -2 ? (int) c.block.getSize() : c.sizeOverride;
        p.setStateInformation (c.block.getData(), size);

        EXPECT_EQ (allValues (p), valuesBefore) << c.name;
        // The bytes must match too, so a refused block leaves no root tag or unknown content
        // behind.
        EXPECT_EQ (saveOf (p), blockBefore) << c.name;
    }

    DravoneAudioProcessor p;
    const auto blockBefore = saveOf (p);
    // Null data with size 0 is refused like an empty block.
    p.setStateInformation (nullptr, 0);
    EXPECT_EQ (saveOf (p), blockBefore) << "null data";
}

TEST (PluginState, RestoreLeavesDisplayModeAndHoverHelpAlone)
{
    DravoneAudioProcessor source;
    setNonDefaults (source);
    const auto block = saveOf (source);

    // All four combinations of hover help and display mode, so neither a reset to false nor to a
    // default mode can pass.
    for (const bool hoverHelp : { false, true })
    {
        for (const int mode : { (int) Visualizer::waveform, (int) Visualizer::spectrum })
        {
            DravoneAudioProcessor p;
            p.tooltipsEnabled = hoverHelp;
            p.visualizer.displayMode = mode;

            restore (p, block);

            EXPECT_EQ (allValues (p), allValues (source));
            EXPECT_EQ (p.tooltipsEnabled, hoverHelp);
            // Neither field is part of the saved block, so the restore must leave both as set.
            EXPECT_EQ (p.visualizer.displayMode, mode);
        }
    }
}
