#!/usr/bin/python3
"""A real SMTP server on loopback for the mail tests (aiosmtpd).

Usage: smtp_sink.py FOLDER [PORT]

Listens on 127.0.0.1 at PORT (a free one when missing or 0) and prints "smtp-sink listening PORT" when ready. Every
accepted message is stored in FOLDER as N.eml (the bytes received) and N.json (the envelope and
what Python's own e-mail parser reads from it: sender, Reply-To, To, subject, text and the
attachments with their names and bytes in base64). A recipient whose local part starts with
"refused" is refused with 550, so a test can watch a relay say no.
"""

import asyncio
import base64
import email
import email.policy
import json
import os
import sys

from aiosmtpd.smtp import SMTP


class Sink:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower().startswith("refused"):
            return "550 5.1.1 Mailbox refused by the test relay"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        raw = envelope.original_content or envelope.content
        msg = email.message_from_bytes(raw, policy=email.policy.default)
        attachments = []
        text = ""
        for part in msg.walk():
            if part.is_multipart():
                continue
            name = part.get_filename()
            if name is not None:
                attachments.append({
                    "name": name,
                    "type": part.get_content_type(),
                    "data": base64.b64encode(part.get_payload(decode=True) or b"").decode(),
                })
            elif part.get_content_type() == "text/plain" and not text:
                text = part.get_content()
        summary = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "from": str(msg.get("From", "")),
            "reply_to": str(msg.get("Reply-To", "")),
            "to": str(msg.get("To", "")),
            "subject": str(msg.get("Subject", "")),
            "text": text,
            "attachments": attachments,
        }
        base = os.path.join(self.folder, str(self.count))
        with open(base + ".eml.part", "wb") as f:
            f.write(raw)
        os.replace(base + ".eml.part", base + ".eml")
        # The summary is written last: its appearance means the message is complete.
        with open(base + ".json.part", "w", encoding="utf-8") as f:
            json.dump(summary, f)
        os.replace(base + ".json.part", base + ".json")
        return "250 Message accepted"


async def main(folder, port):
    loop = asyncio.get_running_loop()
    sink = Sink(folder)
    # A port given again after a stop is taken at once: the old connections' TIME_WAIT does not
    # hold it (asyncio sets SO_REUSEADDR).
    server = await loop.create_server(
        lambda: SMTP(sink, hostname="localhost", enable_SMTPUTF8=True), "127.0.0.1", port)
    port = server.sockets[0].getsockname()[1]
    print(f"smtp-sink listening {port}", flush=True)
    await server.serve_forever()


if __name__ == "__main__":
    asyncio.run(main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 0))
