/*
 * Feeds a document held in memory to an expat parser and turns expat's C callbacks into delegate
 * calls. XmlReader::parse creates the parser and a Reading on its own stack, and the callbacks get
 * that Reading back through the user data pointer. Character data is gathered there and sent out
 * when markup arrives, so text is reported before the element that follows it. After the last
 * slice one more flush sends text still pending; a failed parse returns before that flush.
 */
#include "platform/xml_reader.h"

#include <expat.h>

#include <memory>

namespace varnix::platform {
namespace {

struct ParserDeleter {
    void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};
using ParserHandle = std::unique_ptr<XML_ParserStruct, ParserDeleter>;

// State of one reading, handed to expat's callbacks as user data.
struct Reading {
    const XmlReader& reader;
    XmlReaderDelegate& delegate;
    std::string pendingText;
    bool hasPendingText = false;

    void flushText() {
        if (!hasPendingText) {
            return;
        }
        // Flag and buffer are emptied before the delegate is called, so the next run starts from
        // nothing.
        hasPendingText = false;
        std::string text;
        text.swap(pendingText);
        delegate.foundCharacters(reader, text);
    }
};

Reading& readingOf(void* userData) { return *static_cast<Reading*>(userData); }

void onStartElement(void* userData, const XML_Char* name, const XML_Char** /*attributes*/) {
    Reading& r = readingOf(userData);
    r.flushText();
    r.delegate.didStartElement(r.reader, std::string(name));
}

void onEndElement(void* userData, const XML_Char* /*name*/) { readingOf(userData).flushText(); }

void onCharacters(void* userData, const XML_Char* text, int length) {
    Reading& r = readingOf(userData);
    // Expat's text has no terminating zero, so only the length bounds it. For a&amp;b the pieces
    // "a", "&" and "b" end up as one "a&b".
    r.pendingText.append(text, static_cast<std::size_t>(length));
    r.hasPendingText = true;
}

// Comments and processing instructions end a run of text as any markup does.
void onComment(void* userData, const XML_Char* /*text*/) { readingOf(userData).flushText(); }
void onProcessingInstruction(void* userData, const XML_Char* /*target*/, const XML_Char* /*data*/) {
    readingOf(userData).flushText();
}

// Call it while the parser still exists: code and position are read from it.
XmlParseError errorOf(XML_Parser parser) {
    XmlParseError error;
    const XML_Error code = XML_GetErrorCode(parser);
    error.code = static_cast<int>(code);
    error.line = static_cast<long>(XML_GetCurrentLineNumber(parser));
    error.column = static_cast<long>(XML_GetCurrentColumnNumber(parser));
    const XML_LChar* text = XML_ErrorString(code);
    error.description = "XML parse error at line " + std::to_string(error.line) + ", column " +
                        std::to_string(error.column) + ": " + (text != nullptr ? text : "unknown error");
    return error;
}

}  // namespace

XmlReader::XmlReader(std::string data) : data_(std::move(data)) {}

XmlReader::XmlReader(const std::vector<std::uint8_t>& data) : data_(data.begin(), data.end()) {}

bool XmlReader::parse(XmlReaderDelegate& delegate) const {
    delegate.parserDidStartDocument(*this);

    ParserHandle parser(XML_ParserCreate(nullptr));
    if (!parser) {
        XmlParseError error;
        error.code = static_cast<int>(XML_ERROR_NO_MEMORY);
        error.description = "XML parse error: out of memory";
        delegate.parseErrorOccurred(*this, error);
        return false;
    }
    // Expat keeps only a pointer to this object, so it has to stay alive through the last
    // XML_Parse call.
    Reading reading{*this, delegate, {}, false};
    XML_SetUserData(parser.get(), &reading);
    XML_SetElementHandler(parser.get(), onStartElement, onEndElement);
    XML_SetCharacterDataHandler(parser.get(), onCharacters);
    XML_SetCommentHandler(parser.get(), onComment);
    XML_SetProcessingInstructionHandler(parser.get(), onProcessingInstruction);

    // Fed in slices that fit expat's int length; the last one is final.
    std::string_view rest(data_);
    constexpr std::size_t sliceMax = 1u << 20;
    // The body runs at least once, so an empty document still reaches expat as a final slice of
    // length 0 and is reported as an error. A document of 1048581 bytes goes in as 1048576 bytes,
    // not final, and then 5 bytes, final.
    do {
        const std::size_t n = rest.size() < sliceMax ? rest.size() : sliceMax;
        const bool isFinal = n == rest.size();
        if (XML_Parse(parser.get(), rest.data(), static_cast<int>(n), isFinal ? 1 : 0) != XML_STATUS_OK) {
            delegate.parseErrorOccurred(*this, errorOf(parser.get()));
            return false;
        }
        rest.remove_prefix(n);
    } while (!rest.empty());

    reading.flushText();
    delegate.parserDidEndDocument(*this);
    return true;
}

}  // namespace varnix::platform
