/* SPDX-License-Identifier: MIT */
/* The ondrix command's texts for other hosts, through a C surface that ctypes reaches:
 * libondrix_text.so. A table is the command's MIB knowledge (the built-in modules, and the
 * module files chosen as -m and -M choose them); with it a host reads names as the command
 * reads them, writes identifiers and whole lines as the command prints them, and builds a
 * Set's record from text with the MIB's type, as the command's type letter "=" does.
 * Nothing here touches the network or the library's functions.
 *
 * Texts are written into the caller's buffer, always terminated when size > 0; each
 * writer returns the length of the whole text, so a result >= size asks for a bigger
 * buffer, as snprintf does. */
#ifndef ONDRIX_HOST_TEXT_H
#define ONDRIX_HOST_TEXT_H

#include <stddef.h>
#include <stdint.h>

#include "ondrix.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ONDRIX_TEXT_API __attribute__((visibility("default")))

typedef struct OndrixText OndrixText;

/* A table of the modules and folders as the command's -m and -M take them ("ALL",
 * "+MODULE", "+DIR", separated by ':'). NULL for either: as when the option is not given,
 * so MIBS or MIBDIRS of the environment, then the built-in modules. NULL when memory runs
 * out. Modules that cannot be read are left out, each named in the warnings. */
ONDRIX_TEXT_API OndrixText* OndrixTextOpen(const char* modules, const char* directories);
ONDRIX_TEXT_API void OndrixTextClose(OndrixText* table);
/* The warnings of the modules that did not load, one a line in net-snmp's words; "". */
ONDRIX_TEXT_API const char* OndrixTextWarnings(const OndrixText* table);

/* The numbers of an identifier as the command reads it ("sysDescr.0", "IF-MIB::ifDescr.3",
 * ".1.3.6.1"): their count (at most capacity are written), or -1 with why in error. */
ONDRIX_TEXT_API int32_t OndrixTextResolve(const OndrixText* table, const char* text, uint32_t* out,
                                          int32_t capacity, char* error, int32_t errorSize);

/* The identifier as the command writes it under the -O letters given ("" for the
 * default: "SNMPv2-MIB::sysDescr.0"; "s": "sysDescr.0"); -1 for a letter it does not take. */
ONDRIX_TEXT_API int32_t OndrixTextName(const OndrixText* table, const uint32_t* oid, int32_t count,
                                       const char* letters, char* out, int32_t size);

/* The line the command prints for a binding under the -O letters given:
 * "SNMPv2-MIB::sysDescr.0 = STRING: text". type is the value's identifier octet, integer
 * the value of the integer types (the 32 bits of the unsigned ones); bytes and length the
 * octets of OCTET STRING and Opaque, or the dotted text of an IpAddress or an identifier
 * value. -1 for a letter it does not take. */
ONDRIX_TEXT_API int32_t OndrixTextLine(const OndrixText* table, const uint32_t* oid, int32_t count,
                                       int32_t type, int32_t integer, const char* bytes,
                                       int32_t length, const char* letters, char* out,
                                       int32_t size);

/* The record of one binding of a Set, from the identifier's text, the command's type
 * letter ("=" for the type the MIB gives the object) and the value's text: 1, or 0 with why
 * in error (nothing written into record). */
ONDRIX_TEXT_API int32_t OndrixTextSetRecord(const OndrixText* table, const char* oid,
                                            const char* letter, const char* value, OidMess* record,
                                            char* error, int32_t errorSize);

/* The identifier octet the MIB's syntax of an object's instance travels as (0x04 for a
 * DisplayString), or 0 where the table gives none. */
ONDRIX_TEXT_API int32_t OndrixTextSyntaxType(const OndrixText* table, const uint32_t* oid,
                                             int32_t count);

#ifdef __cplusplus
}
#endif

#endif
