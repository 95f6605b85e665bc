// GLib names a struct member "signals", which Qt defines as a keyword macro; the precompiled
// Qt headers may already be in, so the macro is set aside around GMime.
#pragma push_macro("signals")
#undef signals
#include <gmime/gmime.h>
#pragma pop_macro("signals")

#include "appserver/server/MailComposer.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <mutex>

namespace qd::server {

namespace {

// Messages can be composed on several threads at once; call_once makes the others wait until GMime
// is ready.
void initGMime() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// Refuses the control ranges below 0x20 and from 0x7f to 0x9f, and also the Unicode line and
// paragraph separators, which some software treats as line breaks. With allowLineBreaks, CR, LF
// and tab pass, as body text needs them.
bool hasControlChars(const QString& s, bool allowLineBreaks = false) {
    for (QChar c : s) {
        const ushort u = c.unicode();
        if (allowLineBreaks && (u == '\r' || u == '\n' || u == '\t'))
            continue;
        if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0) || u == 0x2028 || u == 0x2029)
            return true;
    }
    return false;
}

// The domain needs at least one dot, so a bare host name is refused. Each label has 1 to 63
// characters and neither starts nor ends with a hyphen. Only ASCII matches, so an international
// domain must be given in its encoded form.
bool validAddress(const QString& a) {
    // The dot-atom form of an address: what users type and every relay accepts.
    static const QRegularExpression re(QStringLiteral(
        "^[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*"
        "@[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}"
        "[A-Za-z0-9])?)+$"));
    return a.size() <= 254 && re.match(a).hasMatch();
}

// Owns one reference and drops it at the end of the scope, so early returns leak nothing. Copying
// is disabled because two owners would release the same reference twice.
template <typename T> struct GObjectRef {
    T* p = nullptr;
    explicit GObjectRef(T* o)
        : p(o) {}
    ~GObjectRef() {
        if (p)
            g_object_unref(p);
    }
    GObjectRef(const GObjectRef&) = delete;
    GObjectRef& operator=(const GObjectRef&) = delete;
};

void addMailbox(GMimeMessage* msg, GMimeAddressType type, const Mailbox& m) {
    const QByteArray name = m.name.toUtf8();
    const QByteArray addr = m.address.toUtf8();
    // An empty name is passed as null, so that the header carries the bare address without an
    // empty display name.
    g_mime_message_add_mailbox(msg, type, name.isEmpty() ? nullptr : name.constData(),
                               addr.constData());
}

// Splits at ";" and "," that are not inside a quoted name or angle brackets.
QStringList splitAddressList(const QString& text) {
    // The comma in a quoted "Doe, Ann" stays in its part, because quoted is set between the two
    // quotes. A quote inside angle brackets does not toggle it, and an unclosed quote keeps the
    // remaining text in one part.
    QStringList parts;
    QString current;
    bool quoted = false;
    bool bracket = false;
    for (QChar c : text) {
        if (c == QLatin1Char('"') && !bracket)
            quoted = !quoted;
        else if (c == QLatin1Char('<') && !quoted)
            bracket = true;
        else if (c == QLatin1Char('>') && !quoted)
            bracket = false;
        if (!quoted && !bracket && (c == QLatin1Char(';') || c == QLatin1Char(','))) {
            parts.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // The last part has no separator after it. It may be empty, as after a trailing ";", and
    // parseAddressList skips such parts.
    parts.append(current);
    return parts;
}

} // namespace

// Splits the text, then takes each part as a name with a bracketed address or as an address alone.
// The first bad part fails the whole list, so a caller never gets a partial one.
std::optional<QList<Mailbox>> MailComposer::parseAddressList(const QString& text, QString* error,
                                                             int maxRecipients) {
    auto fail = [&](const QString& why) -> std::optional<QList<Mailbox>> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (hasControlChars(text))
        return fail(QStringLiteral("An address contains a line break or control character."));
    QList<Mailbox> out;
    // The address group admits no angle brackets, so the name takes everything before the last
    // "<". Empty brackets still match, and the empty address then fails validAddress.
    static const QRegularExpression named(QStringLiteral("^(.*)<([^<>]*)>$"));
    for (QString part : splitAddressList(text)) {
        part = part.trimmed();
        if (part.isEmpty())
            continue;
        Mailbox m;
        const auto match = named.match(part);
        if (match.hasMatch()) {
            m.name = match.captured(1).trimmed();
            // The length test keeps a single quote character from counting as both the opening and
            // the closing one.
            if (m.name.size() >= 2 && m.name.startsWith(QLatin1Char('"')) &&
                m.name.endsWith(QLatin1Char('"')))
                m.name = m.name.mid(1, m.name.size() - 2);
            m.address = match.captured(2).trimmed();
        } else {
            m.address = part;
        }
        if (!validAddress(m.address))
            return fail(QStringLiteral("\"%1\" is not a valid e-mail address.").arg(m.address));
        // Checked after the outer quotes are gone, so any quote found here is stray or unbalanced.
        if (m.name.contains(QLatin1Char('"')) || m.name.size() > 200)
            return fail(QStringLiteral("The name given with \"%1\" is not usable.").arg(m.address));
        out.append(m);
        // Tested after the append: with the default of 50, the 51st address fails. Repeated
        // addresses count each time.
        if (out.size() > maxRecipients)
            return fail(QStringLiteral("Too many addresses (at most %1 in one message).")
                            .arg(maxRecipients));
    }
    if (out.isEmpty())
        return fail(QStringLiteral("No e-mail address was given."));
    return out;
}

QString MailComposer::safeFileName(const QString& name) {
    QString base = name;
    // Both separators are looked for, whatever the platform, and the later one wins:
    // "C:\out/a.pdf" becomes "a.pdf". A missing separator gives -1, so a plain name is left whole.
    const qsizetype cut =
        qMax(base.lastIndexOf(QLatin1Char('/')), base.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        base = base.mid(cut + 1);
    QString out;
    for (QChar c : base) {
        const ushort u = c.unicode();
        if (u < 0x20 || u == 0x7f || c == QLatin1Char('"') || c == QLatin1Char(':'))
            out += QLatin1Char('_');
        else
            out += c;
    }
    out = out.trimmed();
    // Strips all leading dots, so the result is no hidden file, and ".." ends up empty and becomes
    // "attachment".
    while (out.startsWith(QLatin1Char('.')))
        out.remove(0, 1);
    if (out.size() > 200)
        out = out.right(200);
    return out.isEmpty() ? QStringLiteral("attachment") : out;
}

QString MailComposer::mimeTypeFor(const QString& fileName) {
    static const struct {
        const char* ext;
        const char* type;
    } kTypes[] = {
        {"pdf", "application/pdf"},
        {"htm", "text/html"},
        {"html", "text/html"},
        {"mht", "multipart/related"},
        {"xls", "application/vnd.ms-excel"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"csv", "text/csv"},
        {"xml", "application/xml"},
        {"txt", "text/plain"},
    };
    // Only the part after the last dot counts, in lower case: "Report.PDF" finds "pdf", while
    // "a.tar.gz" looks for "gz" and falls through to the general binary type.
    const QString ext = QFileInfo(fileName).suffix().toLower();
    for (const auto& t : kTypes)
        if (ext == QLatin1String(t.ext))
            return QLatin1String(t.type);
    return QStringLiteral("application/octet-stream");
}

// Checks every field before the first GMime object is made, then builds the headers, the text part
// and, if there is one, the attachment, and finally writes the tree out as bytes.
std::optional<QByteArray> MailComposer::compose(const OutgoingMail& mail, QString* error) {
    auto fail = [&](const QString& why) -> std::optional<QByteArray> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (mail.to.isEmpty())
        return fail(QStringLiteral("No recipient was given."));
    // Sender, reply address and recipients are put in one list so that the same check covers them
    // all, including mailboxes that did not come from parseAddressList.
    QList<Mailbox> all = mail.to;
    all.append(mail.from);
    if (mail.replyTo)
        all.append(*mail.replyTo);
    for (const Mailbox& m : all)
        if (!validAddress(m.address) || hasControlChars(m.name))
            return fail(QStringLiteral("\"%1\" is not a valid e-mail address.").arg(m.address));
    if (hasControlChars(mail.subject))
        return fail(QStringLiteral("The subject must be a single line."));
    if (mail.subject.size() > 998)
        return fail(QStringLiteral("The subject is too long."));
    if (hasControlChars(mail.text, true))
        return fail(QStringLiteral("The message text contains control characters."));

    initGMime();
    GObjectRef<GMimeMessage> msg(g_mime_message_new(TRUE));
    addMailbox(msg.p, GMIME_ADDRESS_TYPE_FROM, mail.from);
    if (mail.replyTo)
        addMailbox(msg.p, GMIME_ADDRESS_TYPE_REPLY_TO, *mail.replyTo);
    for (const Mailbox& m : mail.to)
        addMailbox(msg.p, GMIME_ADDRESS_TYPE_TO, m);
    const QByteArray subject = mail.subject.toUtf8();
    g_mime_message_set_subject(msg.p, subject.constData(), "utf-8");
    GDateTime* now = g_date_time_new_now_local();
    g_mime_message_set_date(msg.p, now);
    // The message holds its own reference to the date, so this one is released here.
    g_date_time_unref(now);
    // The fixed domain keeps this machine's host name out of the Message-ID.
    char* id = g_mime_utils_generate_message_id("localhost");
    g_mime_message_set_message_id(msg.p, id);
    g_free(id);

    // Body text (GMime picks the narrowest charset), normalised to CRLF by the writer below.
    GObjectRef<GMimeTextPart> text(g_mime_text_part_new_with_subtype("plain"));
    const QByteArray body = mail.text.toUtf8();
    // The call reads up to the first zero byte. hasControlChars has already refused U+0000, so the
    // body is not cut short.
    g_mime_text_part_set_text(text.p, body.constData());

    if (mail.attachment.isEmpty()) {
        // The message takes its own reference to the part, so the GObjectRef may still drop its
        // one.
        g_mime_message_set_mime_part(msg.p, GMIME_OBJECT(text.p));
    } else {
        const QString fileName = safeFileName(mail.attachmentName);
        const QByteArray type = mimeTypeFor(fileName).toLatin1();
        // Each type mimeTypeFor can return contains a slash; "text/csv" is split into "text" and
        // "csv".
        const int slash = type.indexOf('/');
        GObjectRef<GMimePart> part(g_mime_part_new_with_type(type.left(slash).constData(),
                                                             type.mid(slash + 1).constData()));
        GObjectRef<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(
            mail.attachment.constData(), size_t(mail.attachment.size())));
        // The default encoding says that the stream holds raw bytes. The base64 set on the part
        // below is applied when the message is written.
        GObjectRef<GMimeDataWrapper> content(
            g_mime_data_wrapper_new_with_stream(stream.p, GMIME_CONTENT_ENCODING_DEFAULT));
        g_mime_part_set_content(part.p, content.p);
        g_mime_part_set_content_encoding(part.p, GMIME_CONTENT_ENCODING_BASE64);
        const QByteArray fn = fileName.toUtf8();
        g_mime_part_set_filename(part.p, fn.constData());
        g_mime_object_set_disposition(GMIME_OBJECT(part.p), GMIME_DISPOSITION_ATTACHMENT);

        GObjectRef<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
        // The text is added first, so that mail programs show it ahead of the attachment.
        g_mime_multipart_add(mixed.p, GMIME_OBJECT(text.p));
        g_mime_multipart_add(mixed.p, GMIME_OBJECT(part.p));
        g_mime_message_set_mime_part(msg.p, GMIME_OBJECT(mixed.p));
    }
    // Every part in a form any relay accepts (quoted-printable or base64 where needed).
    g_mime_object_encode(GMIME_OBJECT(msg.p), GMIME_ENCODING_CONSTRAINT_7BIT);

    // A clone of the defaults is changed, so the CRLF setting does not reach other users of GMime
    // in the process.
    GMimeFormatOptions* opts = g_mime_format_options_clone(nullptr);
    g_mime_format_options_set_newline_format(opts, GMIME_NEWLINE_FORMAT_DOS);
    char* raw = g_mime_object_to_string(GMIME_OBJECT(msg.p), opts);
    g_mime_format_options_free(opts);
    if (!raw)
        return fail(QStringLiteral("The message could not be written."));
    // Copies the text, so that the buffer from GLib can be released with g_free.
    QByteArray out(raw);
    g_free(raw);
    return out;
}

} // namespace qd::server
