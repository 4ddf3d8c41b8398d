#!/usr/bin/env python3
"""Deterministic documents for the benchmark.

  gen_docs.py catalog SIZE_MB OUT [NAMESPACE]
                                    records of a product catalogue, SIZE_MB MiB;
                                    with NAMESPACE, every element is in that
                                    default namespace (the same records)
  gen_docs.py deep DEPTH OUT        elements nested DEPTH levels, text at the bottom
  gen_docs.py nested DEPTH OUT NAMESPACE
                                    DEPTH elements e, each inside the one before,
                                    the outermost declaring NAMESPACE as the
                                    default namespace, which the others inherit
  gen_docs.py wide COUNT PER OUT    COUNT attributes in all, PER on each element
  gen_docs.py tiny OUT              a 50-byte document, for start-up time
  gen_docs.py page SIZE_MB OUT      an HTML page of SIZE_MB MiB written as pages
                                    are: a shop's listing in tables without
                                    tbody, cells and items left open, unquoted
                                    attributes, named references, scripts,
                                    comments, inline SVG
  gen_docs.py article SIZE_MB OUT   an HTML page shaped as an article: indented
                                    sections of paragraphs with inline markup
                                    (links, emphasis, code) and lists, the
                                    whitespace between elements kept
  gen_docs.py cells SIZE_MB OUT     an HTML page on one line: one table of
                                    short cells, nothing between the tags
  gen_docs.py small COUNT DIR       COUNT documents of about 400 bytes, one
                                    record each, DIR/doc00001.xml and on
  gen_docs.py items COUNT OUT       one document of COUNT small records of
                                    about 110 bytes each, a few attributes
                                    and two short elements (a document whose
                                    tree is large beside its text)

The same arguments always give the same bytes, so results from different
runs and machines describe the same documents. Catalogue records carry what
real documents carry and what makes a parser work: nested elements,
attributes, non-ASCII text (two-, three- and four-byte UTF-8), entity and
character references, CDATA sections and indentation between elements.
Texts have no leading or trailing blanks and no element has mixed content,
so node-set results can be compared across tools after canonicalisation.
"""

import os
import sys

FIRST = ["Ada", "Émile", "Søren", "Zoë", "Jürgen", "Łukasz", "Chloé", "Nuño",
         "Åsa", "Björk", "Ines", "Mikhaïl", "Yūki", "Paweł", "Renée", "Ωmega"]
LAST = ["Lovelace", "Zola", "Kierkegaard", "Dvořák", "Müller", "Gödel",
        "Čapek", "Brontë", "Ibáñez", "Żukowski", "Nakamura", "Ørsted"]
WORDS = ["alpha", "beta", "gamma", "délai", "naïve", "façade", "smörgåsbord",
         "crème", "brûlée", "jalapeño", "über", "Straße", "東京", "日本語",
         "данные", "ελληνικά", "😀", "résumé", "coöperate", "piñata",
         "mañana", "quartz", "zephyr", "lorem", "ipsum", "dolor", "sit", "amet"]
CATEGORIES = ["books", "music", "films", "games", "tools", "garden", "toys", "food"]
LANGS = ["en", "fr", "de", "es", "ja", "ru", "el", "da"]
TAGS = ["new", "sale", "classic", "rare", "signed", "used", "gift", "import"]


class Lcg:
    """A fixed 64-bit linear congruential generator: the same sequence on
    every Python version, unlike the random module's helpers."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFFFFFFFFFF

    def next(self, bound):
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) \
            & 0xFFFFFFFFFFFFFFFF
        return (self.state >> 33) % bound


def words(rng, count):
    return " ".join(WORDS[rng.next(len(WORDS))] for _ in range(count))


def record(i, rng):
    first = FIRST[rng.next(len(FIRST))]
    last = LAST[rng.next(len(LAST))]
    category = CATEGORIES[i % len(CATEGORIES)]
    lang = LANGS[rng.next(len(LANGS))]
    price = "%d.%02d" % (1 + rng.next(200), rng.next(100))
    year = 1900 + rng.next(124)
    month = 1 + rng.next(12)
    tags = "".join("<tag>%s</tag>" % TAGS[rng.next(len(TAGS))] for _ in range(1 + rng.next(3)))
    return (
        '  <record id="r%07d" category="%s" lang="%s" price="%s" stock="%d">\n'
        '    <title>%s &amp; %s, vol. %d</title>\n'
        '    <author><first>%s</first><last>%s</last></author>\n'
        '    <published year="%d" month="%02d" note="&quot;%s&quot; &lt;%d&gt;"/>\n'
        '    <summary>%s &#233;dition &#x1F4D6; %s &lt;b&gt; &gt; %s</summary>\n'
        '    <notes><![CDATA[if (a < b && c > d) { cite("%s"); } // %s]]></notes>\n'
        '    <tags>%s</tags>\n'
        '    <description>%s</description>\n'
        '    <review score="%d"><by>%s %s</by><text>%s</text></review>\n'
        '  </record>\n'
    ) % (i, category, lang, price, rng.next(1000),
         words(rng, 3), words(rng, 2), 1 + rng.next(40),
         first, last,
         year, month, words(rng, 1), rng.next(100),
         words(rng, 12), words(rng, 6), words(rng, 4),
         words(rng, 2), words(rng, 3),
         tags,
         words(rng, 45),
         1 + rng.next(5), FIRST[rng.next(len(FIRST))], LAST[rng.next(len(LAST))],
         words(rng, 20))


def catalog(size_mb, out, namespace=None):
    target = int(size_mb * 1024 * 1024)
    rng = Lcg(20240401)
    xmlns = ' xmlns="%s"' % namespace if namespace else ''
    head = '<?xml version="1.0" encoding="UTF-8"?>\n<catalog%s name="Bücher &amp; mehr">\n' % xmlns
    tail = '</catalog>\n'
    written = 0
    with open(out, "wb") as f:
        chunk = [head.encode()]
        written += len(chunk[0])
        i = 1
        while True:
            text = record(i, rng).encode()
            if written + len(text) + len(tail) > target and i > 1:
                break
            chunk.append(text)
            written += len(text)
            i += 1
            if len(chunk) >= 2000:
                f.write(b"".join(chunk))
                chunk = []
        chunk.append(tail.encode())
        f.write(b"".join(chunk))
    return i - 1


def deep(depth, out):
    with open(out, "wb") as f:
        f.write(b'<?xml version="1.0"?>\n')
        f.write(b'<d>' * depth)
        f.write(('<e level="%d">bottom &amp; caf\u00e9</e>' % depth).encode())
        f.write(b'</d>' * depth)
        f.write(b'\n')


def nested(depth, out, namespace):
    # Only the outermost element declares the namespace: a name test by
    # namespace must find it above every other element.
    with open(out, "wb") as f:
        f.write(b'<?xml version="1.0"?>\n')
        f.write(('<e xmlns="%s">' % namespace).encode())
        f.write(b'<e>' * (depth - 1))
        f.write(b'</e>' * depth)
        f.write(b'\n')


def wide(count, per_element, out):
    with open(out, "wb") as f:
        f.write(b'<?xml version="1.0"?>\n<root>\n')
        parts = []
        for i in range(count):
            if i % per_element == 0:
                parts.append('<w' if i == 0 else '/>\n<w')
            parts.append(' a%d="v%d &amp; \u00e9"' % (i % per_element, i * 7 % 1000))
            if len(parts) >= 10000:
                f.write("".join(parts).encode())
                parts = []
        parts.append('/>\n</root>\n')
        f.write("".join(parts).encode())


def tiny(out):
    text = b"<a><b foo='baz'>hello</b><b>world</b><c>5</c></a>\n"
    with open(out, "wb") as f:
        f.write(text)


def page_section(s, rng, first_item):
    """One section of the HTML page: a heading, a table of items whose rows
    and cells are left open, a list of tags, a paragraph and an icon."""
    rows = []
    for k in range(40):
        i = first_item + k
        rows.append(
            '<tr class=item id=r%07d><td><a href=/item/%d?lang=%s&amp;ref=list>%s</a>'
            '<td>%s %s<td class="price num">%d,%02d&nbsp;&euro;<td>%s\n'
            % (i, i, LANGS[rng.next(len(LANGS))], words(rng, 3),
               FIRST[rng.next(len(FIRST))], LAST[rng.next(len(LAST))],
               1 + rng.next(200), rng.next(100), TAGS[rng.next(len(TAGS))]))
    tags = "".join("<li>%s" % TAGS[rng.next(len(TAGS))] for _ in range(6))
    return (
        '<h2 id=s%d>Section %d</h2>\n'
        '<!-- section %d: %d items -->\n'
        '<table class=products>\n<tr><th>Title<th>Author<th>Price<th>Tag\n%s</table>\n'
        '<ul class=tags>%s</ul>\n'
        '<p>%s &eacute;dition &mdash; %s<br>%s &lt;b&gt; &amp; more\n'
        '<p><svg viewBox="0 0 10 10" width=10><linearGradient id=g%d/>'
        '<circle cx=5 cy=5 r=4 fill="url(#g%d)"/></svg> %s\n'
        '<script>if (n%d < 10 && n%d > 0) { show("s%d"); }</script>\n'
    ) % (s, s, s, len(rows), "".join(rows), tags,
         words(rng, 20), words(rng, 8), words(rng, 10), s, s, words(rng, 4), s, s, s)


def page(size_mb, out):
    target = int(size_mb * 1024 * 1024)
    rng = Lcg(20240403)
    head = ('<!DOCTYPE html>\n<html lang=en>\n<head>\n<meta charset=utf-8>\n'
            '<title>B\u00fccher &amp; mehr</title>\n'
            '<style>td > a { color: #333 }</style>\n'
            '<script>var n = 0; if (n < 1 && n > -1) { n++; }</script>\n'
            '</head>\n<body>\n<h1>B\u00fccher &amp; mehr</h1>\n')
    tail = '<p class=footer>&copy; 2024</p>\n</body>\n</html>\n'
    written = 0
    with open(out, "wb") as f:
        f.write(head.encode())
        written += len(head.encode())
        s = 1
        while True:
            text = page_section(s, rng, (s - 1) * 40 + 1).encode()
            if written + len(text) + len(tail) > target and s > 1:
                break
            f.write(text)
            written += len(text)
            s += 1
        f.write(tail.encode())
    return s - 1


def article_section(s, rng):
    """One section of an article: a heading, paragraphs of inline markup
    indented inside their section, and a list."""
    paragraphs = "".join(
        '    <p>%s <a href="/wiki/%s">%s</a> %s <em>%s</em> %s <code>%s</code> %s.</p>\n'
        % (words(rng, 12), TAGS[rng.next(len(TAGS))], words(rng, 2), words(rng, 10),
           words(rng, 2), words(rng, 14), words(rng, 1), words(rng, 8))
        for _ in range(6))
    items = "".join("      <li>%s <b>%s</b></li>\n" % (words(rng, 5), words(rng, 1))
                    for _ in range(5))
    return ('  <section id=s%d>\n    <h2>Section %d</h2>\n%s    <ul>\n%s    </ul>\n'
            '  </section>\n') % (s, s, paragraphs, items)


def article(size_mb, out):
    head = ('<!DOCTYPE html>\n<html lang=en>\n<head>\n  <meta charset=utf-8>\n'
            '  <title>An article</title>\n</head>\n<body>\n<article>\n')
    tail = '</article>\n</body>\n</html>\n'
    rng = Lcg(20261218)
    return sized_page(size_mb, out, head, tail, lambda s: article_section(s, rng))


def cells(size_mb, out):
    head = '<!DOCTYPE html><html><head><meta charset=utf-8><title>Cells</title></head><body><table>'
    tail = '</table></body></html>'
    rng = Lcg(20261219)

    def row(s):
        return "<tr>" + "".join("<td class=num>%d.%02d</td>" % (rng.next(100000), rng.next(100))
                                for _ in range(10)) + "</tr>"

    return sized_page(size_mb, out, head, tail, row)


def sized_page(size_mb, out, head, tail, part):
    """head, then part(1), part(2)... while they fit in SIZE_MB MiB, then
    tail; the number of parts."""
    target = int(size_mb * 1024 * 1024)
    written = len(head.encode()) + len(tail.encode())
    n = 0
    with open(out, "wb") as f:
        f.write(head.encode())
        while True:
            text = part(n + 1).encode()
            if written + len(text) > target and n > 0:
                break
            f.write(text)
            written += len(text)
            n += 1
        f.write(tail.encode())
    return n


def small_record(i, rng):
    """A record of its own document, shaped like a catalogue record but
    about 400 bytes: the size of the many small files a script walks."""
    first = FIRST[rng.next(len(FIRST))]
    last = LAST[rng.next(len(LAST))]
    return (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        '<record id="r%07d" category="%s" lang="%s" price="%d.%02d">\n'
        '  <title>%s &amp; %s, vol. %d</title>\n'
        '  <author><first>%s</first><last>%s</last></author>\n'
        '  <published year="%d" month="%02d"/>\n'
        '  <summary>%s &#233;dition &lt;%d&gt;</summary>\n'
        '  <tags><tag>%s</tag></tags>\n'
        '</record>\n'
    ) % (i, CATEGORIES[i % len(CATEGORIES)], LANGS[rng.next(len(LANGS))],
         1 + rng.next(200), rng.next(100),
         words(rng, 3), words(rng, 2), 1 + rng.next(40),
         first, last,
         1900 + rng.next(124), 1 + rng.next(12),
         words(rng, 4), rng.next(100),
         TAGS[rng.next(len(TAGS))])


def small(count, folder):
    # The documents alone in their folder, so that a glob or find over it
    # meets these and nothing else.
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    rng = Lcg(20240402)
    for i in range(1, count + 1):
        with open(os.path.join(folder, "doc%05d.xml" % i), "wb") as f:
            f.write(small_record(i, rng).encode())


def item(i, rng):
    return (
        '  <item id="i%07d" category="%s" price="%d.%02d">'
        '<name>%s</name><qty>%d</qty></item>\n'
    ) % (i, CATEGORIES[i % len(CATEGORIES)], 1 + rng.next(200), rng.next(100),
         words(rng, 2), rng.next(1000))


def items(count, out):
    rng = Lcg(20240403)
    with open(out, "wb") as f:
        f.write(b'<?xml version="1.0" encoding="UTF-8"?>\n<items>\n')
        chunk = []
        for i in range(1, count + 1):
            chunk.append(item(i, rng))
            if len(chunk) >= 10000:
                f.write("".join(chunk).encode())
                chunk = []
        chunk.append('</items>\n')
        f.write("".join(chunk).encode())


def main(argv):
    if len(argv) >= 2 and argv[1] == "catalog" and len(argv) in (4, 5):
        n = catalog(float(argv[2]), argv[3], argv[4] if len(argv) == 5 else None)
        print("records=%d" % n)
    elif len(argv) == 4 and argv[1] == "deep":
        deep(int(argv[2]), argv[3])
    elif len(argv) == 5 and argv[1] == "nested":
        nested(int(argv[2]), argv[3], argv[4])
    elif len(argv) == 5 and argv[1] == "wide":
        wide(int(argv[2]), int(argv[3]), argv[4])
    elif len(argv) == 3 and argv[1] == "tiny":
        tiny(argv[2])
    elif len(argv) == 4 and argv[1] == "page":
        print("sections=%d" % page(float(argv[2]), argv[3]))
    elif len(argv) == 4 and argv[1] == "article":
        print("sections=%d" % article(float(argv[2]), argv[3]))
    elif len(argv) == 4 and argv[1] == "cells":
        print("rows=%d" % cells(float(argv[2]), argv[3]))
    elif len(argv) == 4 and argv[1] == "small":
        small(int(argv[2]), argv[3])
    elif len(argv) == 4 and argv[1] == "items":
        items(int(argv[2]), argv[3])
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
