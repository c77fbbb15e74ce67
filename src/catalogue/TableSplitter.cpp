#include "catalogue/TableSplitter.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qm {

namespace {

struct BlockMasks {
  std::uint64_t separators = 0;
  std::uint64_t lineBreaks = 0;
  std::uint64_t quotes = 0;
  std::uint64_t backslashes = 0;
};

// Bit i of each mask tells whether byte i of the n at p is of that kind.
BlockMasks classifyBytes(const char* p, std::size_t n) {
  BlockMasks m;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    switch (p[i]) {
      case ',': m.separators |= bit; break;
      case '\r':
      case '\n': m.lineBreaks |= bit; break;
      case '"': m.quotes |= bit; break;
      case '\\': m.backslashes |= bit; break;
      default: break;
    }
  }
  return m;
}

// The same for a whole block of 64 bytes.
BlockMasks classifyBlockOf64(const char* p) {
#if defined(__SSE2__)
  BlockMasks m;
  const __m128i comma = _mm_set1_epi8(','), quote = _mm_set1_epi8('"'), cr = _mm_set1_epi8('\r'),
                lf = _mm_set1_epi8('\n'), backslash = _mm_set1_epi8('\\');
  auto bits = [](__m128i v) { return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(v))); };
  for (int i = 0; i < 4; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    m.separators |= bits(_mm_cmpeq_epi8(v, comma)) << (16 * i);
    m.lineBreaks |= bits(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))) << (16 * i);
    m.quotes |= bits(_mm_cmpeq_epi8(v, quote)) << (16 * i);
    m.backslashes |= bits(_mm_cmpeq_epi8(v, backslash)) << (16 * i);
  }
  return m;
#else
  return classifyBytes(p, 64);
#endif
}

// The bits below the lowest set bit of x; every bit when x is 0.
std::uint64_t below(std::uint64_t x) { return x ? (x & (0 - x)) - 1 : ~std::uint64_t{0}; }

}  // namespace

TableSplitter::TableSplitter(std::string_view text) : text_(text) {}

void TableSplitter::classifyBlock(std::size_t block) {
  // The last block is short, and reading past the text is not allowed.
  const BlockMasks m = block + 64 <= text_.size() ? classifyBlockOf64(text_.data() + block)
                                                  : classifyBytes(text_.data() + block, text_.size() - block);
  block_ = block;
  separators_ = m.separators;
  lineBreaks_ = m.lineBreaks;
  quotes_ = m.quotes;
  backslashes_ = m.backslashes;
}

std::size_t TableSplitter::findInsideQuotes(std::size_t from) {
  while (from < text_.size()) {
    const std::size_t block = from & ~std::size_t{63};
    if (block != block_) classifyBlock(block);
    const std::uint64_t ahead = (quotes_ | backslashes_) >> (from & 63);
    if (ahead) return from + static_cast<std::size_t>(std::countr_zero(ahead));
    from = block + 64;
  }
  return text_.size();
}

inline void TableSplitter::makeRoomForCells(std::size_t count) {
  if (rowSize_ + count > row_.size()) row_.resize(std::max(2 * row_.size(), rowSize_ + count));
}

void TableSplitter::addCell(const char* begin, std::size_t size) {
  makeRoomForCells(1);
  row_[rowSize_++] = {begin, size};
}

void TableSplitter::append(const char* from, std::size_t size) {
  if (size == 0) return;
  if (cellSize_ == 0 && !cellOwned_) {
    cell_ = from;
    cellSize_ = size;
  } else if (!cellOwned_ && cell_ + cellSize_ == from) {
    cellSize_ += size;
  } else {
    own();
    std::memcpy(scratch_.get() + scratchUsed_ + cellSize_, from, size);
    cellSize_ += size;
  }
}

void TableSplitter::appendOwned(char c) {
  own();
  scratch_[scratchUsed_ + cellSize_++] = c;
}

void TableSplitter::own() {
  if (cellOwned_) return;
  if (!scratch_) scratch_ = std::make_unique<char[]>(text_.size());
  char* to = scratch_.get() + scratchUsed_;
  if (cellSize_) std::memcpy(to, cell_, cellSize_);
  cell_ = to;
  cellOwned_ = true;
}

void TableSplitter::endCell() {
  addCell(cell_, cellSize_);
  if (cellOwned_) scratchUsed_ += cellSize_;
  cell_ = nullptr;
  cellSize_ = 0;
  cellOwned_ = false;
}

bool TableSplitter::nextRow() {
  rowSize_ = 0;
  const char* text = text_.data();
  const std::size_t size = text_.size();
  cellStart_ = pos_;
  while (pos_ < size) {
    const std::size_t block = pos_ & ~std::size_t{63};
    if (block != block_) classifyBlock(block);
    const unsigned shift = static_cast<unsigned>(pos_ & 63);
    const std::uint64_t quotes = quotes_ >> shift;
    const std::uint64_t lineBreaks = (lineBreaks_ >> shift) & below(quotes);
    std::uint64_t separators = (separators_ >> shift) & below(quotes) & below(lineBreaks);

    // Most of a table is plain cells between separators: take every one before the next
    // line break or quote of this block in one go.
    makeRoomForCells(64);
    std::string_view* out = row_.data() + rowSize_;
    const char* begin = text + cellStart_;
    while (separators) {
      const char* at = text + pos_ + std::countr_zero(separators);
      separators &= separators - 1;
      *out++ = {begin, static_cast<std::size_t>(at - begin)};
      begin = at + 1;
    }
    rowSize_ = static_cast<std::size_t>(out - row_.data());
    cellStart_ = static_cast<std::size_t>(begin - text);

    if (lineBreaks) {
      // An empty line, or the LF of a CR LF pair, ends no row; an empty last cell is no cell.
      const std::size_t at = pos_ + static_cast<std::size_t>(std::countr_zero(lineBreaks));
      if (at > cellStart_) addCell(text + cellStart_, at - cellStart_);
      pos_ = cellStart_ = at + 1;
      if (rowSize_) return true;
    } else if (quotes) {
      const std::size_t at = pos_ + static_cast<std::size_t>(std::countr_zero(quotes));
      if (at == cellStart_ && readPlainQuotedCells(at)) continue;
      // Text before the quote stays in the cell.
      append(text + cellStart_, at - cellStart_);
      pos_ = at + 1;
      readQuoted(at);
      cellStart_ = pos_;
    } else {
      pos_ = block + 64;
    }
  }
  pos_ = size;
  if (cellStart_ < size) addCell(text + cellStart_, size - cellStart_);
  cellStart_ = size;
  return rowSize_ != 0;
}

// A sheet export quotes every cell, and most hold no escape: such a cell is the run
// between its quotes. Takes the cells of that kind that follow one another from the quote
// at open; false, with nothing taken, when the first is not of that kind.
bool TableSplitter::readPlainQuotedCells(std::size_t open) {
  const char* text = text_.data();
  const std::size_t size = text_.size();
  // Kept in locals: a cell is stored as a size_t, which may alias the members.
  std::size_t count = rowSize_;
  std::size_t next = open;
  for (;;) {
    const std::size_t close = findInsideQuotes(open + 1);
    if (close == size || text[close] != '"') break;
    const char after = close + 1 < size ? text[close + 1] : '\0';
    if (after == '"') break;
    if (count == row_.size()) row_.resize(2 * count + 64);
    row_[count++] = {text + open + 1, close - open - 1};
    next = close + 1;
    if (after != ',') {
      noteStrayQuote(open, close + 1);
      break;
    }
    open = next = close + 2;
    if (open == size || text[open] != '"') break;
  }
  if (count == rowSize_) return false;
  rowSize_ = count;
  pos_ = cellStart_ = next;
  return true;
}

void TableSplitter::noteStrayQuote(std::size_t open, std::size_t afterClose) {
  if (strayQuote_ != SIZE_MAX) return;
  const bool cellEnds = afterClose >= text_.size() || text_[afterClose] == ',' || text_[afterClose] == '\r' ||
                        text_[afterClose] == '\n';
  if (!cellEnds) strayQuote_ = open;
}

void TableSplitter::readQuoted(std::size_t open) {
  const char* text = text_.data();
  const std::size_t size = text_.size();
  for (;;) {
    const std::size_t stop = findInsideQuotes(pos_);
    append(text + pos_, stop - pos_);
    if (stop == size) {
      // The text ends inside quotes: the cell keeps what it has.
      if (strayQuote_ == SIZE_MAX) strayQuote_ = open;
      endedInsideQuotes_ = true;
      pos_ = size;
      if (cellSize_) endCell();
      return;
    }
    const char next = stop + 1 < size ? text[stop + 1] : '\0';
    if (next == '"') {
      // Both "" and \" stand for one quote; the second character is that quote.
      append(text + stop + 1, 1);
      pos_ = stop + 2;
    } else if (text[stop] == '\\') {
      if (next == 'n') {
        appendOwned('\n');
        pos_ = stop + 2;
      } else {
        append(text + stop, 1);
        pos_ = stop + 1;
      }
    } else {
      // The closing quote ends the cell, empty or not, and takes a separator with it.
      endCell();
      pos_ = stop + 1;
      noteStrayQuote(open, pos_);
      if (pos_ < size && text[pos_] == ',') ++pos_;
      return;
    }
  }
}

}  // namespace qm
