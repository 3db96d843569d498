#!/usr/bin/env python3
"""Writes the Unicode tables of utils/unicode_properties.cpp from the Unicode Character Database.

Usage: unicode_tables.py UCD_FOLDER OUTPUT_FILE

UCD_FOLDER holds the database as Debian's unicode-data package installs it (/usr/share/unicode):
DerivedCoreProperties.txt, ArabicShaping.txt, IndicSyllabicCategory.txt, StandardizedVariants.txt,
extracted/DerivedGeneralCategory.txt and emoji/emoji-{sequences,zwj-sequences,variation-sequences}.txt.
The output is C++ to be included by one source file. Only the standard library is used.
"""

import os
import re
import sys

MAX_CODE_POINT = 0x10FFFF

# Characters that take no room and no ink besides the default-ignorable ones: the controls, the
# line and paragraph separators and the interlinear annotation marks with the object
# replacement character, which draw as nothing or as an empty box in most fonts.
LINE_SEPARATOR, PARAGRAPH_SEPARATOR = 0x2028, 0x2029
INTERLINEAR_AND_OBJECT_MARKS = (0xFFF9, 0xFFFC)
EMOJI_MODIFIERS = (0x1F3FB, 0x1F3FF)

LINE = re.compile(r"^\s*([0-9A-Fa-f]{4,6}(?:\.\.[0-9A-Fa-f]{4,6})?|[0-9A-Fa-f]{4,6}(?:\s+[0-9A-Fa-f]{4,6})+)\s*;(.*)$")


def data_lines(path):
    """Yields (code point field, the other fields) of each data line, comments removed."""
    with open(path, encoding="utf-8") as f:
        for raw in f:
            text = raw.split("#", 1)[0].strip()
            if not text:
                continue
            match = LINE.match(text)
            if not match:
                raise SystemExit(f"{path}: unreadable line: {raw.rstrip()}")
            fields = [field.strip() for field in match.group(2).split(";")]
            yield match.group(1), fields


def code_point_range(field):
    first, _, last = field.partition("..")
    return int(first, 16), int(last or first, 16)


def code_point_sequence(field):
    return tuple(int(part, 16) for part in field.split())


def property_ranges(path, wanted):
    """The ranges of the code points whose property (first field) is one of `wanted`."""
    out = []
    for cps, fields in data_lines(path):
        if fields[0] in wanted:
            out.append(code_point_range(cps))
    return merge(out)


def merge(ranges):
    out = []
    for first, last in sorted(ranges):
        if out and first <= out[-1][1] + 1:
            out[-1] = (out[-1][0], max(out[-1][1], last))
        else:
            out.append((first, last))
    return out


def contains(ranges, cp):
    return any(first <= cp <= last for first, last in ranges)


def joining_types(ucd):
    """Ranges of (first, last, type) for the types R, L, D, C and T; every other code point is U.

    ArabicShaping.txt lists the types; a code point it leaves out is T when its general
    category is Mn, Me or Cf, and U otherwise.
    """
    listed = {}
    for cps, fields in data_lines(os.path.join(ucd, "ArabicShaping.txt")):
        first, last = code_point_range(cps)
        for cp in range(first, last + 1):
            listed[cp] = fields[1]
    transparent = property_ranges(os.path.join(ucd, "extracted", "DerivedGeneralCategory.txt"), {"Mn", "Me", "Cf"})
    types = {}
    for first, last in transparent:
        for cp in range(first, last + 1):
            types[cp] = "T"
    types.update(listed)
    out = []
    for cp in sorted(types):
        kind = types[cp]
        if kind == "U":
            continue
        if out and out[-1][2] == kind and out[-1][1] + 1 == cp:
            out[-1] = (out[-1][0], cp, kind)
        else:
            out.append((cp, cp, kind))
    return out


def variation_sequences(ucd):
    """The (base, selector) pairs that Unicode defines: emoji presentation and standardized variants.

    The standardized variants of the CJK compatibility ideographs are left out: an ideograph
    followed by a selector draws as the bare ideograph in the fonts the program uses, so it is
    shown as an ideographic variation sequence is.
    """
    pairs = set()
    for cps, _ in data_lines(os.path.join(ucd, "emoji", "emoji-variation-sequences.txt")):
        pairs.add(code_point_sequence(cps))
    for cps, fields in data_lines(os.path.join(ucd, "StandardizedVariants.txt")):
        if fields[0].startswith("CJK COMPATIBILITY IDEOGRAPH"):
            continue
        pairs.add(code_point_sequence(cps))
    for pair in pairs:
        if len(pair) != 2:
            raise SystemExit(f"a variation sequence of {len(pair)} code points: {pair}")
    return sorted(pairs)


def emoji_sequences(ucd, invisible):
    """The RGI emoji sequences that hold a character that draws as nothing (a joiner, an emoji
    presentation selector, tags): ZWJ sequences, keycaps, flag tag sequences."""
    out = set()
    for name in ("emoji-zwj-sequences.txt", "emoji-sequences.txt"):
        for cps, _ in data_lines(os.path.join(ucd, "emoji", name)):
            if ".." in cps:
                continue  # ranges of single emoji, which hold nothing invisible
            sequence = code_point_sequence(cps)
            if len(sequence) > 1 and any(contains(invisible, cp) for cp in sequence):
                out.add(sequence)
    return sorted(out)


def utf8_lead_byte(cp):
    return chr(cp).encode("utf-8", "surrogatepass")[0]


def ucd_version(ucd):
    with open(os.path.join(ucd, "DerivedCoreProperties.txt"), encoding="utf-8") as f:
        match = re.search(r"DerivedCoreProperties-([0-9.]+)\.txt", f.readline())
    return match.group(1) if match else "unknown"


def range_table(name, ranges):
    rows = [f"{{0x{first:04X}, 0x{last:04X}}}," for first, last in ranges]
    return f"inline constexpr CodePointRange {name}[] = {{\n" + wrap(rows) + "};\n"


def wrap(items, per_line=6):
    lines = []
    for i in range(0, len(items), per_line):
        lines.append("    " + " ".join(items[i:i + per_line]))
    return "\n".join(lines) + "\n"


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    ucd, output = sys.argv[1], sys.argv[2]
    core = os.path.join(ucd, "DerivedCoreProperties.txt")

    controls = property_ranges(os.path.join(ucd, "extracted", "DerivedGeneralCategory.txt"), {"Cc"})
    invisible = merge(controls + property_ranges(core, {"Default_Ignorable_Code_Point"}) +
                      [(LINE_SEPARATOR, PARAGRAPH_SEPARATOR), INTERLINEAR_AND_OBJECT_MARKS])
    alphabetic = property_ranges(core, {"Alphabetic"})
    # What stays with the character before it in a grapheme: the extending marks, the spacing
    # marks and the emoji modifiers.
    grapheme_tails = merge(property_ranges(core, {"Grapheme_Extend"}) +
                           property_ranges(os.path.join(ucd, "extracted", "DerivedGeneralCategory.txt"), {"Mc"}) +
                           [EMOJI_MODIFIERS])
    viramas = property_ranges(os.path.join(ucd, "IndicSyllabicCategory.txt"), {"Virama"})
    joining = joining_types(ucd)
    variations = variation_sequences(ucd)
    sequences = emoji_sequences(ucd, invisible)

    lead_bytes = sorted({utf8_lead_byte(cp) for first, last in invisible for cp in range(first, last + 1)})
    sequence_points, sequence_rows = [], []
    for sequence in sequences:
        if len(sequence_points) > 0xFFFF or len(sequence) > 0xFF:
            raise SystemExit("the emoji sequences outgrow their 16-bit offsets or 8-bit lengths")
        sequence_rows.append(f"{{{len(sequence_points)}, {len(sequence)}}},")
        sequence_points.extend(f"0x{cp:04X}," for cp in sequence)

    out = [
        f"// Generated by src/tools/unicode_tables.py from the Unicode Character Database {ucd_version(ucd)}.",
        "// Do not edit: the build writes it again when the script or the database changes.",
        "",
        f'inline constexpr std::string_view UCD_VERSION = "{ucd_version(ucd)}";',
        "",
        "// Code points that draw as nothing or break the line.",
        range_table("DRAWS_AS_NOTHING", invisible),
        "// The bytes that start the UTF-8 form of one of them.",
        "inline constexpr unsigned char DRAWS_AS_NOTHING_LEAD_BYTES[] = {\n" +
        wrap([f"0x{b:02X}," for b in lead_bytes], 12) + "};",
        "",
        "// The Alphabetic property.",
        range_table("ALPHABETIC", alphabetic),
        "// Grapheme_Extend, the spacing marks (Mc) and the emoji modifiers.",
        range_table("GRAPHEME_TAILS", grapheme_tails),
        "// Indic_Syllabic_Category=Virama.",
        range_table("VIRAMAS", viramas),
        "// Joining types other than U (Non_Joining), as letters: R, L, D, C or T.",
        "inline constexpr JoiningRange JOINING_TYPES[] = {\n" +
        wrap([f"{{0x{a:04X}, 0x{b:04X}, '{t}'}}," for a, b, t in joining], 4) + "};",
        "",
        "// Variation sequences (base, selector), sorted.",
        "inline constexpr VariationSequence VARIATION_SEQUENCES[] = {\n" +
        wrap([f"{{0x{a:04X}, 0x{b:04X}}}," for a, b in variations]) + "};",
        "",
        "// RGI emoji sequences that hold a character that draws as nothing, sorted: each is",
        "// {offset, length} into EMOJI_SEQUENCE_POINTS.",
        "inline constexpr char32_t EMOJI_SEQUENCE_POINTS[] = {\n" + wrap(sequence_points, 8) + "};",
        "inline constexpr EmojiSequence EMOJI_SEQUENCES[] = {\n" + wrap(sequence_rows, 8) + "};",
        "",
    ]
    text = "\n".join(out)
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    temporary = output + ".tmp"
    with open(temporary, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(temporary, output)


if __name__ == "__main__":
    main()
