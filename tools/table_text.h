// SPDX-License-Identifier: MIT
// A table laid out as net-snmp's snmptable lays it out, from its title, column names and
// cells: text in, text out, whatever read the cells.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ondrix::tool {

// What snmptable's -C letters change.
struct TableOptions {
  bool indexColumn = false;  // -Ci: the index of each row as the first column
  bool noHeaders = false;    // -CH: no title, no column names
  bool headersOnly = false;  // -Ch: the column names alone
  bool brief = false;        // -Cb: column names without the prefix they share
  bool leftAligned = false;  // -Cl
  bool separated = false;    // -Cf SEP: fields separated by SEP instead of aligned
  std::string separator;
  size_t columnWidth = 0;  // -Cc N: every field N characters wide; 0 as wide as it needs
  size_t lineWidth = 0;    // -Cw N: columns that pass N characters go to a further part
};

// The lines of the table (each without its newline). A table without rows is the line
// "TITLE: No entries", as snmptable prints it. headers name the cells' columns, in order.
std::vector<std::string> TableLines(const std::string& title, std::vector<std::string> headers,
                                    const std::vector<std::vector<std::string>>& rows,
                                    const TableOptions& options);

}  // namespace ondrix::tool
