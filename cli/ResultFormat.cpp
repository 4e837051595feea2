/*
 * Turns a picture's result or an error into text and returns it as a string; nothing here writes
 * to a file. The JSON builders pass file names and error messages through JsonString, CsvRows
 * passes the file name through CsvField, and both print measured values with FixedNumber, so a
 * circle has the same decimals in either format. The detector only chooses the name of the count.
 * A picture without circles still gives a JSON line, with an empty array, but no CSV row.
 */
#include "cli/ResultFormat.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

// The length of the UTF-8 sequence at text[i], or 0 when it is not a valid one (overlong forms,
// surrogates and code points above U+10FFFF are invalid too).
size_t Utf8Length(const std::string& text, size_t i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    size_t length = 0;
    uint32_t code = 0;
    if (c < 0x80) {
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        code = c & 0x07;
    } else {
        // Continuation bytes (80 to BF), C0 and C1, which could only begin overlong forms, and F5
        // upwards cannot start a sequence.
        return 0;
    }
    // Must come before the loop, which reads length - 1 further bytes; text cut off inside a
    // character ends here.
    if (i + length > text.size()) {
        return 0;
    }
    for (size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six bits: E2 82 AC gives 0x2, 0x82, then 0x20AC.
        code = code << 6 | (next & 0x3F);
    }
    // Two-byte forms need no check, since a lead of C2 or more already means at least 0x80.
    if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
        (length == 4 && (code < 0x10000 || code > 0x10FFFF))) {
        return 0;
    }
    return length;
}

}  // namespace

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
            ++i;
        } else if (c < 0x20) {
            char escaped[8];
            snprintf(escaped, sizeof(escaped), "\\u%04x", c);
            out += escaped;
            ++i;
        } else {
            const size_t length = Utf8Length(text, i);
            if (length == 0) {
                // Only one byte is skipped, so the next is judged afresh: E2 82 followed by "a"
                // gives two replacement characters and then the "a".
                out += "\xEF\xBF\xBD";
                ++i;
            } else {
                out.append(text, i, length);
                i += length;
            }
        }
    }
    return out + "\"";
}

std::string FixedNumber(double value, int decimals) {
    // JSON has no NaN or infinity. CsvRows goes through here too, so its fields also read null.
    if (!std::isfinite(value)) {
        return "null";
    }
    char text[64];
    snprintf(text, sizeof(text), "%.*f", decimals, value);
    std::string out = text;
    // Tested on the printed text, because rounding can create the zero: -0.0004 with three
    // decimals prints as -0.000 and loses its sign, while -0.001 keeps it.
    if (out[0] == '-' && out.find_first_not_of("-0.") == std::string::npos) {
        out.erase(0, 1);
    }
    return out;
}

std::string JsonResultLine(const PictureResult& r, CliOptions::Detector detector) {
    const char* countName = detector == CliOptions::eHough ? "votes" : "support";
    std::string line = "{\"file\": " + JsonString(r.file);
    if (r.frame >= 0) {
        line += ", \"frame\": " + std::to_string(r.frame);
    }
    line += ", \"width\": " + std::to_string(r.width) + ", \"height\": " + std::to_string(r.height);
    line += ", \"circles\": [";
    for (size_t i = 0; i < r.circles.size(); ++i) {
        const FoundCircle& c = r.circles[i];
        line += i == 0 ? "{" : ", {";
        line += "\"x\": " + FixedNumber(c.x, 3) + ", \"y\": " + FixedNumber(c.y, 3) +
                ", \"r\": " + FixedNumber(c.radius, 3) + ", \"score\": " + FixedNumber(c.score, 4) + ", \"" +
                countName + "\": " + std::to_string(c.count) + "}";
    }
    line += "], \"times_ms\": {";
    for (size_t i = 0; i < r.times.size(); ++i) {
        line += (i == 0 ? "\"" : ", \"") + r.times[i].first + "\": " + FixedNumber(r.times[i].second, 3);
    }
    return line + "}}\n";
}

std::string JsonErrorLine(const std::string& file, long long frame, const std::string& error) {
    std::string line = "{\"file\": " + JsonString(file);
    if (frame >= 0) {
        line += ", \"frame\": " + std::to_string(frame);
    }
    return line + ", \"error\": " + JsonString(error) + "}\n";
}

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string out = "\"";
    for (char c : text) {
        // A quote inside a quoted field is doubled: a"b becomes "a""b".
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    return out + "\"";
}

// The column order must match the order in which CsvRows joins its fields.
std::string CsvHeader(CliOptions::Detector detector) {
    return std::string("file,frame,width,height,x,y,r,score,") +
           (detector == CliOptions::eHough ? "votes" : "support") + "\n";
}

std::string CsvRows(const PictureResult& r) {
    std::string rows;
    // These leading columns repeat on each circle's row. A still image leaves the frame field
    // empty but keeps its comma, so later columns stay in place.
    const std::string start = CsvField(r.file) + "," + (r.frame >= 0 ? std::to_string(r.frame) : "") + "," +
                              std::to_string(r.width) + "," + std::to_string(r.height) + ",";
    for (const FoundCircle& c : r.circles) {
        rows += start + FixedNumber(c.x, 3) + "," + FixedNumber(c.y, 3) + "," + FixedNumber(c.radius, 3) + "," +
                FixedNumber(c.score, 4) + "," + std::to_string(c.count) + "\n";
    }
    return rows;
}
