// SPDX-License-Identifier: MIT
// Laying tables out as snmptable does.
#include "table_text.h"

#include <algorithm>

namespace ondrix::tool {
namespace {

// The longest beginning every name shares, which -Cb leaves out (ifIndex, ifDescr: "if").
size_t SharedPrefix(const std::vector<std::string>& names, size_t from) {
  if (names.size() <= from) return 0;
  size_t length = names[from].size();
  for (size_t i = from + 1; i < names.size(); ++i) {
    size_t same = 0;
    while (same < length && same < names[i].size() && names[i][same] == names[from][same]) ++same;
    length = same;
  }
  return length;
}

std::string Field(const std::string& text, size_t width, const TableOptions& options) {
  // -Cc N: the field in N - 1 characters, cut to fit, and a space.
  const size_t room = options.columnWidth > 0 ? options.columnWidth - 1 : width;
  const std::string cut = text.substr(0, room);
  const std::string padding(room - cut.size(), ' ');
  return options.leftAligned ? cut + padding + " " : " " + padding + cut;
}

// -Cc with -Cw: snmptable wraps each row, as many fields to a line as fit; under -Ci a row
// is led by a line "index: N" instead of an index column.
void WrappedLines(const std::string& title, const std::vector<std::string>& headers,
                  const std::vector<std::vector<std::string>>& rows, const TableOptions& options,
                  std::vector<std::string>* lines) {
  const size_t first = options.indexColumn ? 1 : 0;
  const size_t perLine = options.lineWidth > 0
                             ? std::max<size_t>(1, options.lineWidth / options.columnWidth)
                             : headers.size();
  const auto wrap = [&](const std::vector<std::string>& fields) {
    std::string line;
    size_t onLine = 0;
    for (size_t c = first; c < headers.size(); ++c) {
      line += Field(c < fields.size() ? fields[c] : "", 0, options);
      if (++onLine == perLine) {
        lines->push_back(line);
        line.clear();
        onLine = 0;
      }
    }
    if (onLine > 0) lines->push_back(line);
  };
  if (!options.noHeaders) {
    lines->push_back("SNMP table: " + title);
    lines->push_back("");
    wrap(headers);
  }
  for (const auto& row : rows) {
    if (options.indexColumn) {
      lines->push_back("");
      lines->push_back("index: " + (row.empty() ? std::string() : row[0]));
    }
    wrap(row);
  }
}

}  // namespace

std::vector<std::string> TableLines(const std::string& title, std::vector<std::string> headers,
                                    const std::vector<std::vector<std::string>>& rows,
                                    const TableOptions& options) {
  std::vector<std::string> lines;
  if (options.brief) {
    // The index column keeps its name.
    const size_t first = options.indexColumn ? 1 : 0;
    const size_t shared = SharedPrefix(headers, first);
    for (size_t i = first; i < headers.size(); ++i) headers[i] = headers[i].substr(shared);
  }
  if (options.headersOnly) {
    std::string line;
    for (const auto& header : headers) line += " " + header;
    lines.push_back(line);
    lines.push_back(title + ": No entries");
    return lines;
  }
  if (rows.empty()) {
    lines.push_back(title + ": No entries");
    return lines;
  }
  const auto join = [&](const std::vector<std::string>& fields) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) line += (i > 0 ? options.separator : "") + fields[i];
    return line;
  };
  if (options.separated) {
    if (!options.noHeaders) {
      lines.push_back("SNMP table: " + title);
      lines.push_back("");
      lines.push_back(join(headers));
    }
    for (const auto& row : rows) lines.push_back(join(row));
    return lines;
  }
  if (options.columnWidth > 0 && (options.lineWidth > 0 || options.indexColumn)) {
    WrappedLines(title, headers, rows, options, &lines);
    return lines;
  }
  // Each column as wide as its widest field, its name among them (also under -CH).
  std::vector<size_t> widths(headers.size(), 0);
  for (size_t i = 0; i < headers.size(); ++i) widths[i] = headers[i].size();
  // snmptable's index column starts a character wider than its name, and stands without
  // the space before it that the other columns have.
  const bool indexed = options.indexColumn && !headers.empty() && options.columnWidth == 0 &&
                       !options.leftAligned;
  if (indexed) widths[0] += 1;
  for (const auto& row : rows) {
    for (size_t i = 0; i < row.size() && i < widths.size(); ++i)
      widths[i] = std::max(widths[i], row[i].size());
  }
  // -Cw: the columns in parts of at most lineWidth characters, the index in every part.
  const size_t fixed = options.indexColumn ? 1 : 0;
  const auto cost = [&](size_t column) {
    if (options.columnWidth > 0) return options.columnWidth;
    return widths[column] + (indexed && column == 0 ? 0 : 1);
  };
  std::vector<std::vector<size_t>> parts;
  std::vector<size_t> part;
  size_t used = 0;
  for (size_t c = 0; c < fixed; ++c) used += cost(c);
  for (size_t c = fixed; c < headers.size(); ++c) {
    if (options.lineWidth > 0 && part.size() > fixed && used + cost(c) > options.lineWidth) {
      parts.push_back(part);
      part.clear();
      used = 0;
      for (size_t i = 0; i < fixed; ++i) used += cost(i);
    }
    if (part.empty()) {
      for (size_t i = 0; i < fixed; ++i) part.push_back(i);
    }
    part.push_back(c);
    used += cost(c);
  }
  if (!part.empty()) parts.push_back(part);
  const auto line = [&](const std::vector<std::string>& fields, const std::vector<size_t>& shown) {
    std::string text;
    for (const size_t c : shown) {
      const std::string& field = c < fields.size() ? fields[c] : "";
      text += indexed && c == 0
                  ? std::string(widths[0] - std::min(widths[0], field.size()), ' ') + field
                  : Field(field, widths[c], options);
    }
    return text;
  };
  for (size_t p = 0; p < parts.size(); ++p) {
    if (!options.noHeaders) {
      if (p > 0) lines.push_back("");
      lines.push_back(p == 0 ? "SNMP table: " + title
                             : "SNMP table " + title + ", part " + std::to_string(p + 1));
      lines.push_back("");
      lines.push_back(line(headers, parts[p]));
    }
    for (const auto& row : rows) lines.push_back(line(row, parts[p]));
  }
  return lines;
}

}  // namespace ondrix::tool
