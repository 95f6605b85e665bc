#!/usr/bin/env python3
"""Writes the nine page templates of the PDF report view: one-page A4 documents that carry only
a letterhead (top band) or an accreditation mark (bottom right) on an otherwise empty page, so
that they can be drawn over a report page. All artwork is our own. The generated files are
committed; run this only to change them."""
import os

W, H = 595.28, 841.89
HERE = os.path.dirname(os.path.abspath(__file__))


def esc(text):
    return text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")


class Page:
    def __init__(self):
        self.ops = []

    def rect(self, x, y, w, h, rgb):
        self.ops.append("%.3f %.3f %.3f rg %.2f %.2f %.2f %.2f re f" % (*rgb, x, y, w, h))

    def frame(self, x, y, w, h, rgb, width=1.2):
        self.ops.append("%.3f %.3f %.3f RG %.2f w %.2f %.2f %.2f %.2f re S"
                        % (*rgb, width, x, y, w, h))

    def circle(self, cx, cy, r, rgb, width=2.0):
        k = 0.5523 * r
        self.ops.append(
            "%.3f %.3f %.3f RG %.2f w %.2f %.2f m " % (*rgb, width, cx + r, cy)
            + "%.2f %.2f %.2f %.2f %.2f %.2f c " % (cx + r, cy + k, cx + k, cy + r, cx, cy + r)
            + "%.2f %.2f %.2f %.2f %.2f %.2f c " % (cx - k, cy + r, cx - r, cy + k, cx - r, cy)
            + "%.2f %.2f %.2f %.2f %.2f %.2f c " % (cx - r, cy - k, cx - k, cy - r, cx, cy - r)
            + "%.2f %.2f %.2f %.2f %.2f %.2f c S" % (cx + k, cy - r, cx + r, cy - k, cx + r, cy))

    def text(self, x, y, size, text, rgb=(0, 0, 0), bold=False):
        font = "/F2" if bold else "/F1"
        self.ops.append("%.3f %.3f %.3f rg BT %s %.1f Tf %.2f %.2f Td (%s) Tj ET"
                        % (*rgb, font, size, x, y, esc(text)))


def write(name, page):
    content = ("\n".join(page.ops) + "\n").encode("latin-1")
    objs = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] "
        b"/Resources << /Font << /F1 5 0 R /F2 6 0 R >> /ProcSet [/PDF /Text] >> "
        b"/Contents 4 0 R >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"endstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold "
        b"/Encoding /WinAnsiEncoding >>",
    ]
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for i, body in enumerate(objs, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += (b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n"
            % (len(objs) + 1, xref))
    with open(os.path.join(HERE, name + ".pdf"), "wb") as f:
        f.write(out)


# Letterheads: a coloured band across the top 120 points with the company name, a rule and an
# address line. The report pages of the new layout keep that band free.
def letterhead(name, company, strap, address, rgb):
    p = Page()
    p.rect(0, H - 18, W, 18, rgb)
    p.text(40, H - 58, 22, company, rgb, bold=True)
    p.text(40, H - 76, 10, strap, (0.25, 0.25, 0.25))
    p.rect(40, H - 86, W - 80, 1.2, rgb)
    p.text(40, H - 100, 8, address, (0.35, 0.35, 0.35))
    p.text(W - 150, H - 58, 9, "Engineering Inspection", rgb, bold=True)
    p.text(W - 150, H - 70, 9, "Statutory Examinations", (0.35, 0.35, 0.35))
    write(name, p)


# Marks: a framed badge at the bottom right, in the band the new layout keeps free.
def mark(name, body, lines, rgb):
    p = Page()
    x, y, w, h = W - 215, 14, 175, 58
    p.frame(x, y, w, h, rgb)
    p.circle(x + 29, y + h / 2, 20, rgb)
    p.text(x + 29 - len(body) * 3.1, y + h / 2 - 4, 11, body, rgb, bold=True)
    for i, line in enumerate(lines):
        p.text(x + 56, y + h - 16 - i * 12, 8, line, rgb if i == 0 else (0.3, 0.3, 0.3),
               bold=(i == 0))
    write(name, p)


letterhead("LetterheadVarken", "Varken Inspection Services", "Independent engineering inspection",
           "Varken House, 12 Mill Lane, Northfield  -  www.varken.example", (0.16, 0.42, 0.23))
letterhead("LetterheadIrish", "Q-Docket Inspection Ireland", "Engineering inspection services",
           "Unit 4, Harbour Road, Dunmore  -  www.qdocket.example", (0.05, 0.45, 0.35))
letterhead("LetterheadBritish", "Q-Docket Inspection Britain", "Engineering inspection services",
           "1 Station Yard, Eastley  -  www.qdocket.example", (0.12, 0.31, 0.55))
letterhead("LetterheadGroup", "Q-Docket Inspection Group", "Engineering inspection services",
           "Group Office, 20 Quay Street, Westport  -  www.qdocket.example", (0.30, 0.22, 0.50))

mark("MarkLegacy", "IB", ["Inspection Body", "Accredited 1998-2016", "Legacy mark"],
     (0.35, 0.35, 0.35))
mark("MarkStandard", "IB", ["Inspection Body", "Accredited inspection", "Standard mark"],
     (0.12, 0.31, 0.55))
mark("MarkUkas", "UKAS", ["UKAS Accredited", "Inspection Body", "Type A"], (0.55, 0.12, 0.12))
mark("MarkIrish", "IE", ["Irish Inspection Body", "Accredited inspection", "Irish mark"],
     (0.05, 0.45, 0.35))
mark("MarkIrishInab", "INAB", ["INAB Accredited", "Inspection Body", "Type A"],
     (0.05, 0.40, 0.25))
