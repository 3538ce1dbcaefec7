// The quote API over any request path and any quote line. The input is
// split at its first NUL byte: the bytes before it are the path (PATH_INFO),
// the bytes after it the quote file's line.
//
// Checked: the route against a plain reading of the routing rules; the JSON
// answer is one line of strictly well-formed UTF-8 and of JSON, with the
// members in their order, and its decoded lines and author equal a model
// that reads the markup and the character set the simple way (the code
// points of a well-formed line, else a Windows-1252 table spelled as text);
// the plain-text answer is the console's output under the header its
// character set calls for.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/api_request.h"
#include "fuzz_support.h"
#include "reference.h"
#include "render/json_quote.h"
#include "render/quote_line.h"
#include "run/state.h"
#include "store/quote_text.h"

namespace {

// --- the route ---------------------------------------------------------------

// An optional sign and digits, saturating at 32 bits; false when anything
// else is there or no digit is.
bool model_number(const std::string& text, int32_t& number) {
  size_t i = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    i = 1;
  }
  if (i == text.size()) {
    return false;
  }
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') {
      return false;
    }
    value = value * 10 + (text[i] - '0');
    if (value > 2147483648LL) {
      value = 2147483648LL;
    }
  }
  value = negative ? -value : value;
  number = static_cast<int32_t>(value > INT32_MAX ? INT32_MAX : value);
  return true;
}

// The route, and what it asks of the selection.
struct RouteModel {
  ApiRequest request;
  RequestOptions options;
};

RouteModel model_route(const std::string& path) {
  RouteModel model;
  ApiRequest& request = model.request;
  if (path.empty() || path == "/") {
    return model;
  }
  std::string stem = path;
  bool text = path.size() > 4 && path.substr(path.size() - 4) == ".txt";
  if (text) {
    stem = path.substr(0, path.size() - 4);
  }
  request.route = ApiRoute::not_found;
  int32_t number = 0;
  if (stem == "/daily") {
    request.route = ApiRoute::daily;
    model.options.daily_given = true;
  } else if (stem == "/random") {
    request.route = ApiRoute::random;
  } else if (stem == "/collections") {
    request.route = ApiRoute::collections;
  } else if (!text && stem == "/daily.atom") {
    request.route = ApiRoute::feed;
    model.options.daily_given = true;
  } else if (stem.size() == 20 && stem.rfind("/id/", 0) == 0 &&
             stem.find_first_not_of("0123456789abcdef", 4) ==
                 std::string::npos) {
    request.route = ApiRoute::id;
    model.options.id_given = true;
    model.options.quote_id = std::stoull(stem.substr(4), nullptr, 16);
  } else if (stem.rfind("/quote/", 0) == 0 &&
             model_number(stem.substr(7), number)) {
    request.route = ApiRoute::quote;
    model.options.next_given = true;
    model.options.next_value = number;
  }
  request.plain_text = text && request.route != ApiRoute::not_found;
  return model;
}

// --- UTF-8 and Windows-1252
// ----------------------------------------------------

// Decodes well-formed UTF-8 into code points; false on any flaw.
bool decode_utf8(const std::string& bytes, std::vector<uint32_t>& code_points) {
  code_points.clear();
  for (size_t i = 0; i < bytes.size();) {
    unsigned char lead = static_cast<unsigned char>(bytes[i]);
    size_t length = lead < 0x80       ? 1
                    : lead >> 5 == 6  ? 2
                    : lead >> 4 == 14 ? 3
                    : lead >> 3 == 30 ? 4
                                      : 0;
    if (length == 0 || i + length > bytes.size()) {
      return false;
    }
    uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      unsigned char next = static_cast<unsigned char>(bytes[i + k]);
      if (next >> 6 != 2) {
        return false;
      }
      code = code << 6 | (next & 0x3F);
    }
    static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF ||
        (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    code_points.push_back(code);
    i += length;
  }
  return true;
}

std::string encode_utf8(uint32_t code) {
  std::string bytes;
  if (code < 0x80) {
    bytes += static_cast<char>(code);
  } else if (code < 0x800) {
    bytes += static_cast<char>(0xC0 | code >> 6);
    bytes += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    bytes += static_cast<char>(0xE0 | code >> 12);
    bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    bytes += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    bytes += static_cast<char>(0xF0 | code >> 18);
    bytes += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    bytes += static_cast<char>(0x80 | (code & 0x3F));
  }
  return bytes;
}

// Windows-1252's 0x80..0x9F as text; the unassigned five are the C1
// controls of their number.
uint32_t windows_1252(unsigned char byte) {
  static std::vector<uint32_t> high;
  if (high.empty()) {
    decode_utf8(
        "\u20AC\u0081\u201A\u0192\u201E\u2026\u2020\u2021"
        "\u02C6\u2030\u0160\u2039\u0152\u008D\u017D\u008F"
        "\u0090\u2018\u2019\u201C\u201D\u2022\u2013\u2014"
        "\u02DC\u2122\u0161\u203A\u0153\u009D\u017E\u0178",
        high);
  }
  return byte >= 0x80 && byte < 0xA0 ? high[byte - 0x80] : byte;
}

// --- the markup
// ----------------------------------------------------------------

// Pieces of the quote's text: each line and the author as raw bytes, with
// the dash kept apart since it is U+2014 in any character set.
constexpr char dash_mark = '\0';

struct QuoteModel {
  std::vector<std::string> lines{""};
  bool has_author = false;
  std::string author;
};

QuoteModel model_quote(const std::string& text) {
  QuoteModel quote;
  std::string* piece = &quote.lines.back();
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    char next = i + 1 < text.size() ? text[i + 1] : '\0';
    char after = i + 2 < text.size() ? text[i + 2] : '\0';
    if (c == '`' && next == '^') {
      *piece += '^';
      ++i;
    } else if (c == '^') {
      if (quote.has_author) {
        *piece += '\n';
      } else {
        quote.lines.emplace_back();
        piece = &quote.lines.back();
      }
    } else if (c == ' ' && next == '`' && after == ' ') {
      if (quote.has_author) {
        *piece += '\n';
      } else {
        quote.has_author = true;
        piece = &quote.author;
      }
      i += 2;
    } else if (c == '-' && next == '-') {
      *piece += dash_mark;
      ++i;
    } else {
      *piece += c;
    }
  }
  return quote;
}

// A piece as the answer must give it, once decoded from JSON.
std::string model_text(const std::string& piece, bool utf8) {
  std::string text;
  std::string run;
  auto flush = [&] {
    if (utf8) {
      text += run;
    } else {
      for (char c : run) {
        text += encode_utf8(windows_1252(static_cast<unsigned char>(c)));
      }
    }
    run.clear();
  };
  for (char c : piece) {
    if (c == dash_mark) {
      flush();
      text += encode_utf8(0x2014);
    } else {
      run += c;
    }
  }
  flush();
  return text;
}

// --- JSON
// ------------------------------------------------------------------------

// A small strict reader of the answer's JSON: an object whose values are
// integers, strings, arrays of strings, true, false or null.
struct JsonValue {
  enum Kind { number, string, array, boolean, null } kind = null;
  long long integer = 0;
  std::string text;                // a string, decoded to UTF-8
  std::vector<std::string> items;  // an array of strings
  bool truth = false;
};

struct JsonReader {
  const std::string& bytes;
  size_t at = 0;
  bool failed = false;

  char peek() const { return at < bytes.size() ? bytes[at] : '\0'; }
  void expect(const char* word) {
    size_t length = strlen(word);
    if (bytes.compare(at, length, word) != 0) {
      failed = true;
      return;
    }
    at += length;
  }

  std::string read_string() {
    std::string text;
    expect("\"");
    while (!failed && peek() != '"') {
      unsigned char c = static_cast<unsigned char>(peek());
      if (at >= bytes.size() || c < 0x20) {
        failed = true;
        break;
      }
      ++at;
      if (c != '\\') {
        text += static_cast<char>(c);
        continue;
      }
      char escape = peek();
      ++at;
      const char* simple = strchr("\"\\/bfnrt", escape);
      if (escape != '\0' && simple) {
        text += "\"\\/\b\f\n\r\t"[simple - "\"\\/bfnrt"];
      } else if (escape == 'u' && at + 4 <= bytes.size()) {
        uint32_t code = 0;
        for (int k = 0; k < 4; ++k) {
          char h = bytes[at++];
          const char* digit = strchr("0123456789abcdef", h);
          if (h == '\0' || !digit) {
            failed = true;
            return text;
          }
          code = code * 16 + static_cast<uint32_t>(digit - "0123456789abcdef");
        }
        // The answer never needs a surrogate pair: it escapes only controls.
        if (code >= 0xD800 && code <= 0xDFFF) {
          failed = true;
        }
        text += encode_utf8(code);
      } else {
        failed = true;
      }
    }
    expect("\"");
    return text;
  }

  JsonValue read_value() {
    JsonValue value;
    char c = peek();
    if (c == '"') {
      value.kind = JsonValue::string;
      value.text = read_string();
    } else if (c == '[') {
      value.kind = JsonValue::array;
      expect("[");
      while (!failed && peek() != ']') {
        if (!value.items.empty()) {
          expect(", ");
        }
        value.items.push_back(read_string());
      }
      expect("]");
    } else if (c == 't' || c == 'f') {
      value.kind = JsonValue::boolean;
      value.truth = c == 't';
      expect(c == 't' ? "true" : "false");
    } else if (c == 'n') {
      expect("null");
    } else {
      value.kind = JsonValue::number;
      size_t start = at;
      if (peek() == '-') {
        ++at;
      }
      while (peek() >= '0' && peek() <= '9') {
        ++at;
      }
      if (at == start || bytes[at - 1] == '-') {
        failed = true;
      } else {
        value.integer = std::stoll(bytes.substr(start, at - start));
      }
    }
    return value;
  }
};

// The answer's members in order, or empty when it is not such an object.
std::vector<std::pair<std::string, JsonValue>> read_object(
    const std::string& body) {
  std::vector<std::pair<std::string, JsonValue>> members;
  JsonReader reader{body};
  reader.expect("{");
  while (!reader.failed && reader.peek() != '}') {
    if (!members.empty()) {
      reader.expect(", ");
    }
    std::string name = reader.read_string();
    reader.expect(": ");
    members.emplace_back(name, reader.read_value());
  }
  reader.expect("}\n");
  if (reader.failed || reader.at != body.size()) {
    members.clear();
  }
  return members;
}

// --- the answers
// -------------------------------------------------------------------

// Three quotes in the file, the middle one shown: `line` as the line reader
// leaves it in line_buffer.
Outcome answer_for(const LineModel& line, bool plain_text) {
  reset_program_state();
  page_mode = true;
  output_form = OutputForm::api;
  ApiRequest request;
  request.route = ApiRoute::quote;
  request.plain_text = plain_text;
  quote_count = 3;
  last_quote = 2;
  current_quote = 1;
  memcpy(line_buffer, line.text.c_str(), line.text.size() + 1);
  bool preformatted = line.preformatted;
  Outcome outcome =
      run_program_code([&] { write_api_answer(request, preformatted); });
  // The entity tag, a hash, stands as "?" once its form is checked.
  const std::string name = "\nETag: \"";
  size_t at = outcome.output.find(name);
  REQUIRE(
      at != std::string::npos &&
          outcome.output.size() >= at + name.size() + 17 &&
          outcome.output.find_first_not_of(
              "0123456789abcdef", at + name.size()) == at + name.size() + 16,
      "a quote by number carries an entity tag of 16 hexadecimal digits",
      printable(outcome.output));
  outcome.output.replace(at + name.size(), 16, "?");
  return outcome;
}

const char headers_after_type[] =
    "Access-Control-Allow-Origin: *\n"
    "ETag: \"?\"\n"
    "Cache-Control: public, max-age=300, stale-if-error=86400\n\n";

// FNV-1a (64 bits) of the line as stored: the quote's id.
std::string model_id(const std::string& stored) {
  uint64_t hash = 14695981039346656037u;
  for (char c : stored) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
  }
  char digits[17];
  snprintf(digits, sizeof digits, "%016llx",
           static_cast<unsigned long long>(hash));
  return digits;
}

void check_json(const LineModel& line) {
  Outcome outcome = answer_for(line, false);
  std::string head = std::string(
                         "Content-Type: application/json; "
                         "charset=utf-8\n") +
                     headers_after_type;
  REQUIRE(!outcome.ended && outcome.output.compare(0, head.size(), head) == 0,
          "a JSON answer starts with its headers", printable(outcome.output));
  std::string body = outcome.output.substr(head.size());
  std::vector<uint32_t> code_points;
  REQUIRE(decode_utf8(body, code_points), "the JSON is well-formed UTF-8",
          printable(body));
  REQUIRE(body.find('\n') == body.size() - 1, "the JSON is one line",
          printable(body));
  auto members = read_object(body);
  const char* names[] = {"number",       "id",     "count", "lines",   "author",
                         "preformatted", "length", "next",  "previous"};
  REQUIRE(members.size() == 9, "the JSON is an object of nine members",
          printable(body));
  for (size_t i = 0; i < 9; ++i) {
    REQUIRE(members[i].first == names[i], "the members stand in their order",
            printable(body));
  }
  // The id member out of the way, the others stand where they stood.
  std::string id = members[1].second.text;
  members.erase(members.begin() + 1);
  REQUIRE(members[0].second.integer == 1 && members[1].second.integer == 3 &&
              members[6].second.integer == 2 && members[7].second.integer == 0,
          "the numbers are the quote's, the count and the neighbours",
          printable(body));
  REQUIRE(
      id == model_id(line.preformatted ? "`" + line.text : line.text.substr(2)),
      "the id is FNV-1a of the line as stored", printable(body));

  // The indent of an ordinary line is the console's, not the quote's.
  bool preformatted = line.preformatted;
  std::string text = preformatted ? line.text : line.text.substr(2);
  std::vector<uint32_t> ignored;
  bool utf8 = decode_utf8(text, ignored);
  QuoteModel model = model_quote(text);
  const JsonValue& lines = members[2].second;
  REQUIRE(lines.kind == JsonValue::array &&
              lines.items.size() == model.lines.size(),
          "the lines are the quote's, as the carets break it",
          printable(body) + "\nlines expected " +
              std::to_string(model.lines.size()));
  for (size_t i = 0; i < model.lines.size(); ++i) {
    REQUIRE(lines.items[i] == model_text(model.lines[i], utf8),
            "each line reads as the model has it",
            printable(lines.items[i]) + " vs " +
                printable(model_text(model.lines[i], utf8)));
  }
  const JsonValue& author = members[3].second;
  REQUIRE(model.has_author ? author.kind == JsonValue::string &&
                                 author.text == model_text(model.author, utf8)
                           : author.kind == JsonValue::null,
          "the author is the attribution, or null", printable(body));
  // The length: the code points of the lines as decoded, joined by one
  // space.
  long long length = static_cast<long long>(lines.items.size()) - 1;
  for (const std::string& item : lines.items) {
    std::vector<uint32_t> points;
    decode_utf8(item, points);
    length += static_cast<long long>(points.size());
  }
  REQUIRE(members[5].second.kind == JsonValue::number &&
              members[5].second.integer == length,
          "the length counts the lines' characters", printable(body));
  REQUIRE(quote_length(text.c_str()) == length,
          "the length filter counts as the answer does", printable(text));
  REQUIRE(members[4].second.kind == JsonValue::boolean &&
              members[4].second.truth == preformatted,
          "preformatted follows the leading backtick", printable(body));
}

void check_text(const LineModel& line) {
  Outcome outcome = answer_for(line, true);
  std::vector<uint32_t> ignored;
  bool utf8 = decode_utf8(line.text, ignored);
  std::string expected = std::string("Content-Type: text/plain; charset=") +
                         (utf8 ? "utf-8" : "windows-1252") + "\n" +
                         headers_after_type + model_format(line, false).output;
  REQUIRE(!outcome.ended && outcome.output == expected,
          "the text answer is the console's output under its header",
          printable(outcome.output) + "\nexpected\n" + printable(expected));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t split = input.find('\0');
  std::string path = input.substr(0, split);
  std::string line =
      split == std::string::npos ? std::string() : input.substr(split + 1);
  // One line the reader takes whole (the builder's limit).
  line = line.substr(0, line.find('\n'));
  if (line.size() > preformatted_rest_limit) {
    line.resize(preformatted_rest_limit);
  }
  LineModel quote_line = model_quote_line(line + "\n", 0);

  reset_program_state();
  ApiRequest request;
  request.route = ApiRoute::random;
  RequestOptions options;
  read_api_path(path.c_str(), request, options);
  RouteModel model = model_route(path);
  REQUIRE(request.route == model.request.route &&
              request.plain_text == model.request.plain_text &&
              options.daily_given == model.options.daily_given &&
              options.next_given == model.options.next_given &&
              options.next_value == model.options.next_value &&
              options.id_given == model.options.id_given &&
              options.quote_id == model.options.quote_id,
          "the route follows the routing rules", printable(path));

  if (quote_line.readable) {
    check_json(quote_line);
    check_text(quote_line);
  }
  reset_program_state();
  return 0;
}
