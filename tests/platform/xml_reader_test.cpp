/*
 * Checks the events that the XML reader, which parses with expat, sends to its delegate. A
 * recorder turns each callback into one line of text, so a parse can be compared as a whole list,
 * order included. The tests cover the joining of text pieces, the markup that ends a run of text,
 * malformed documents and external entities.
 */
#include "platform/xml_reader.h"

#include <expat.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnix::platform {
namespace {

// Writes every event as one line: "start", "<name", "text:<text>", "end", "error".
class EventRecorder : public XmlReaderDelegate {
public:
    void parserDidStartDocument(const XmlReader&) override { events.emplace_back("start"); }
    void didStartElement(const XmlReader&, const std::string& name) override { events.push_back("<" + name); }
    void foundCharacters(const XmlReader&, const std::string& text) override { events.push_back("text:" + text); }
    void parserDidEndDocument(const XmlReader&) override { events.emplace_back("end"); }
    void parseErrorOccurred(const XmlReader&, const XmlParseError& e) override {
        // Only the bare word goes into the list; code and description are kept apart in lastError
        // and checked there.
        events.emplace_back("error");
        lastError = e;
    }
    std::vector<std::string> events;
    XmlParseError lastError;
};

// How many character-data callbacks expat itself makes for a document.
int rawCharacterPieces(const std::string& document) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    int pieces = 0;
    XML_SetUserData(parser, &pieces);
    // A C callback cannot capture anything, so the counter reaches it through the user data
    // pointer.
    XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char*, int) { ++*static_cast<int*>(data); });
    XML_Parse(parser, document.data(), static_cast<int>(document.size()), 1);
    XML_ParserFree(parser);
    return pieces;
}

TEST(XmlReader, TextThatExpatHandsOverInPiecesArrivesAsOneRun) {
    // The line end, both references and the CDATA section make expat deliver the text in pieces.
    // In the joined run \r\n has become one \n, &amp; has become & and &#44; a comma.
    const std::string document = "<?xml version=\"1.0\"?>\n<lensinfo>a,b\r\nc &amp; d&#44;e\n<![CDATA[f<g]]>h</lensinfo>\n";
    ASSERT_GT(rawCharacterPieces(document), 3);  // the fixture really is split by expat

    EventRecorder recorder;
    EXPECT_TRUE(XmlReader(std::vector<std::uint8_t>(document.begin(), document.end())).parse(recorder));
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"start", "<lensinfo", "text:a,b\nc & d,e\nf<gh", "end"}));
}

TEST(XmlReader, MarkupEndsARunOfText) {
    EventRecorder recorder;
    // The comment and the processing instruction have no event of their own but still end a run,
    // so "three", "four" and "five" arrive separately.
    EXPECT_TRUE(XmlReader(std::string("<a>one<b>two</b>three<!-- c -->four<?pi x?>five<c/></a>")).parse(recorder));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"start", "<a", "text:one", "<b", "text:two", "text:three",
                                                         "text:four", "text:five", "<c", "end"}));
}

TEST(XmlReader, ADocumentThatIsNotWellFormedReportsOneErrorAndNoEnd) {
    struct Case {
        const char* name;
        std::string document;
        std::vector<std::string> events;
    };
    // Events sent before the error stay in the list. The HTML page fails only at </body>, which
    // does not match the open <br>; its text was already complete when <br> began.
    const std::vector<Case> cases = {
        {"empty", "", {"start", "error"}},
        {"plain text", "this is no XML", {"start", "error"}},
        {"an HTML error page", "<html><body>Not found<br></body></html>", {"start", "<html", "<body", "text:Not found", "<br", "error"}},
        // The open text of a cut document is no record.
        {"cut before the end tag", "<lensinfo>a,b,c", {"start", "<lensinfo", "error"}},
        {"junk after the root", "<a>x</a><b/>", {"start", "<a", "text:x", "error"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventRecorder recorder;
        EXPECT_FALSE(XmlReader(c.document).parse(recorder));
        EXPECT_EQ(recorder.events, c.events);
        EXPECT_NE(recorder.lastError.code, 0);
        EXPECT_NE(recorder.lastError.description.find("XML parse error at line"), std::string::npos)
            << recorder.lastError.description;
    }
}

TEST(XmlReader, ExternalEntitiesAreNotLoaded) {
    const std::string document =
        "<!DOCTYPE a [<!ENTITY secret SYSTEM \"file:///etc/hostname\">]><a>x&secret;y</a>";
    EventRecorder recorder;
    XmlReader(document).parse(recorder);
    // The entity must add nothing to the text, so x and y have to join into one run wherever text
    // is reported.
    for (const auto& e : recorder.events) {
        if (e.rfind("text:", 0) == 0) {
            EXPECT_EQ(e, "text:xy");
        }
    }
}

}  // namespace
}  // namespace varnix::platform
