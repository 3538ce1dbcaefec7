#include "app/command_line.h"

#include <stdlib.h>
#include <string.h>

#include "app/collection_import.h"
#include "run/output.h"
#include "run/report.h"
#include "run/state.h"
#include "store/collection.h"

namespace {

enum class OptionKind {
  version,
  import,
  collection,
  min_length,
  max_length,
  max_lines,
  author,
  match
};

struct Option {
  const char* name;  // behind the two hyphens
  OptionKind kind;
  bool takes_value;
};

constexpr Option options_known[] = {
    {"version", OptionKind::version, false},
    {"import", OptionKind::import, true},
    {"min-length", OptionKind::min_length, true},
    {"max-length", OptionKind::max_length, true},
    {"max-lines", OptionKind::max_lines, true},
    {"author", OptionKind::author, true},
    {"match", OptionKind::match, true},
    {"collection", OptionKind::collection, true},
};

// Whether the option chooses among the quotes (and so excludes a number).
bool is_filter(OptionKind kind) {
  return kind != OptionKind::version && kind != OptionKind::import &&
         kind != OptionKind::collection;
}

// The option `argument` names, and where its value stands after an "=" (or
// null): null for an argument that is no known option.
const Option* find_option(const char* argument, const char*& inline_value) {
  inline_value = nullptr;
  if (argument[0] != '-' || argument[1] != '-') {
    return nullptr;
  }
  for (const Option& option : options_known) {
    const char* name = option.name;
    const char* at = argument + 2;
    while (*name != '\0' && *at == *name) {
      ++name;
      ++at;
    }
    if (*name != '\0') {
      continue;
    }
    if (*at == '\0') {
      return &option;
    }
    if (*at == '=' && option.takes_value) {
      inline_value = at + 1;
      return &option;
    }
  }
  return nullptr;
}

// A count from 0 to INT32_MAX written in decimal digits alone.
int32_t read_count(const char* name, const char* value) {
  int64_t count = 0;
  const char* at = value;
  for (; *at >= '0' && *at <= '9' && count <= INT32_MAX; ++at) {
    count = count * 10 + (*at - '0');
  }
  if (at == value || *at != '\0' || count > INT32_MAX) {
    fail("\n--%s takes a whole number from 0 to 2147483647, not \"%.40s\"",
         name, value);
  }
  return static_cast<int32_t>(count);
}

// A text the author or the quote must contain, as the API's author and
// query take it.
void read_text(const char* name, const char* value,
               char (&text)[filter_text_size]) {
  size_t length = strlen(value);
  if (length >= sizeof text) {
    fail("\n--%s takes a text of up to %d bytes", name,
         static_cast<int>(sizeof text - 1));
  }
  memcpy(text, value, length + 1);
}

[[noreturn]] void write_version() {
  put_text("dictorn " DICTORN_VERSION "\n");
  exit(put_flush() ? 0 : 1);
}

}  // namespace

void read_command_line(int argc, char** argv, RequestOptions& options,
                       CommandLine& line) {
  int at = 1;
  // The option that filtered last, for the message against a number.
  const char* filtering = nullptr;
  for (; at < argc; ++at) {
    const char* value = nullptr;
    const Option* option = find_option(argv[at], value);
    if (!option) {
      break;
    }
    if (option->takes_value && !value) {
      if (at + 1 == argc) {
        fail("\n--%s needs a value", option->name);
      }
      value = argv[++at];
    }
    // An option without a value (--version) reads none.
    if (!value) {
      value = "";
    }
    switch (option->kind) {
    case OptionKind::version:
      write_version();
    case OptionKind::import:
      if (at + 1 != argc) {
        fail("\n--import takes one file and no other argument");
      }
      import_collection(value);
    case OptionKind::min_length:
      options.filter.min_length = read_count(option->name, value);
      break;
    case OptionKind::max_length:
      options.filter.max_length = read_count(option->name, value);
      break;
    case OptionKind::max_lines:
      options.filter.max_lines = read_count(option->name, value);
      break;
    case OptionKind::author:
      read_text(option->name, value, options.filter.author);
      break;
    case OptionKind::match:
      read_text(option->name, value, options.filter.query);
      break;
    case OptionKind::collection:
      if (!collection_file_name(value, line.quote_file_name,
                                sizeof line.quote_file_name)) {
        fail(
            "\n--collection takes a name of 1 to 32 letters a-z, digits "
            "and '-', not \"%.40s\"",
            value);
      }
      line.collection_given = true;
      break;
    }
    if (is_filter(option->kind)) {
      filtering = option->name;
    }
  }
  if (options.filter.min_length > options.filter.max_length) {
    fail("\n--min-length is greater than --max-length");
  }
  // A quote number with a filter, before or behind it.
  bool number = at < argc && argv[at][0] >= '0' && argv[at][0] <= '9';
  for (int rest = at + 1; number && !filtering && rest < argc; ++rest) {
    const char* value = nullptr;
    const Option* option = find_option(argv[rest], value);
    if (option && is_filter(option->kind)) {
      filtering = option->name;
    }
  }
  if (number && filtering) {
    fail("\na quote number and --%s exclude each other: give one", filtering);
  }
  line.first_argument = at;
}
