#pragma once
// The quote of the day as an Atom feed (RFC 4287): the feed's head, an
// entry per day, its end. Every id is a name-based URN that only the
// collection and the day choose, so a reader never sees an entry twice.

#include <stddef.h>

// 60: the title's bytes at most, before an ellipsis is put behind a cut
// one.
constexpr size_t feed_title_bytes = 60;

// Writes the XML declaration and the feed's own elements for `collection`
// (empty: the main file), updated at 00:00:00Z of `date` (YYYY-MM-DD).
void write_feed_head(const char* collection, const char* date);

// Writes the entry of `date` in `collection` for the quote read into
// line_buffer (read_quote_text, `preformatted` as it returned): titled by
// its first words, its lines and author as its content.
void write_feed_entry(bool preformatted, const char* collection,
                      const char* date);

// Ends the feed.
void write_feed_tail();
