#pragma once
// Splits marker-table text into rows of cells. The rules are the table format's own, not
// RFC 4180: a backslash escapes a quote, "\n" inside quotes is a line feed, an unquoted
// empty cell at the end of a line is dropped, and an empty line is no row at all.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace qm {

class TableSplitter {
 public:
  // text must outlive the splitter.
  explicit TableSplitter(std::string_view text);
  TableSplitter(const TableSplitter&) = delete;
  TableSplitter& operator=(const TableSplitter&) = delete;

  // Moves to the next row; false once the text has no more rows.
  bool nextRow();

  // The cells of the current row, until the next call of nextRow. Each cell points into
  // the text, or into the splitter where quotes or escapes changed it, and stays valid as
  // long as the splitter.
  std::span<const std::string_view> cells() const { return {row_.data(), rowSize_}; }

  // Where in the text the first quote lies whose cell did not end where a quoted cell
  // should: the text ended inside it, or its closing quote is followed by more of the
  // same cell instead of a separator or a line break. Such a quote is almost always one
  // that the editor left open, and the cells after it shift. SIZE_MAX when none has been
  // read so far.
  std::size_t strayQuote() const { return strayQuote_; }

  // Whether the text ended inside a quoted cell. An export quotes and closes every cell,
  // so an export that ends inside one was cut off on its way.
  bool endedInsideQuotes() const { return endedInsideQuotes_; }

 private:
  void readQuoted(std::size_t open);
  void noteStrayQuote(std::size_t open, std::size_t afterClose);
  bool readPlainQuotedCells(std::size_t open);
  void append(const char* from, std::size_t size);
  void appendOwned(char c);
  void own();
  void endCell();
  void addCell(const char* begin, std::size_t size);
  void makeRoomForCells(std::size_t count);
  std::size_t findInsideQuotes(std::size_t from);
  void classifyBlock(std::size_t block);

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t strayQuote_ = SIZE_MAX;
  bool endedInsideQuotes_ = false;

  // The current row. Kept at a size of its own so that a cell is one store, not a
  // capacity check.
  std::vector<std::string_view> row_;
  std::size_t rowSize_ = 0;

  // Outside quotes a cell is always the run of text from cellStart_ to pos_. Inside
  // quotes it is built here: a run of the text while it is one, else a piece of
  // scratch_, which never holds more than the text, so it is allocated once and never
  // moves.
  std::size_t cellStart_ = 0;
  const char* cell_ = nullptr;
  std::size_t cellSize_ = 0;
  bool cellOwned_ = false;
  std::unique_ptr<char[]> scratch_;
  std::size_t scratchUsed_ = 0;

  // Where the bytes that matter lie in the current 64-byte block of the text, one bit a
  // byte: the scan jumps from one to the next instead of looking at every byte.
  std::size_t block_ = SIZE_MAX;
  std::uint64_t separators_ = 0;
  std::uint64_t lineBreaks_ = 0;  // CR and LF
  std::uint64_t quotes_ = 0;
  std::uint64_t backslashes_ = 0;
};

}  // namespace qm
