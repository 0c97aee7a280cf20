"""wireprobe-demo --far-end, watched from a browser as the operator's phone
would: the page follows the window, names the found and the joined wires,
tells the notice, serves the spoken numbers and nothing else, and says when
the PC is gone. Every request goes to the loopback address."""

import os
import re
import select
import unittest
import urllib.request

from desktop import PANEL5
from far_end import Browser, page_address, page_says, raw_request, tone_7
from operator_case import TITLE_12, OperatorCase, tool

DEMO = tool("WIREPROBE_DEMO")
SLOW = ["--call-us", "20000"]

# Records every change of the page's number, so the test sees showings that
# a look now and then would miss.
WATCH_NUMBER = """
window.numbers = [];
new MutationObserver(() => window.numbers.push(document.getElementById('number').textContent))
    .observe(document.getElementById('number'), {childList: true, characterData: true,
                                                 subtree: true});
"""


def inet_sockets(pid):
    """The TCP and UDP sockets (IPv4 and IPv6) the process holds."""
    inodes = set()
    for fd in os.listdir("/proc/%d/fd" % pid):
        try:
            link = os.readlink("/proc/%d/fd/%s" % (pid, fd))
        except OSError:
            continue
        m = re.match(r"socket:\[(\d+)\]", link)
        if m:
            inodes.add(m.group(1))
    found = []
    for table in ("tcp", "tcp6", "udp", "udp6"):
        with open("/proc/%d/net/%s" % (pid, table)) as f:
            for row in f.readlines()[1:]:
                fields = row.split()
                if fields[9] in inodes:
                    found.append((table, fields[1]))
    return found


class FarEndTest(OperatorCase):
    def start_far_end(self, argv, files=()):
        program = self.start([DEMO, "--far-end"] + argv, files)
        address = page_address(program)
        window = self.window_of(program, TITLE_12)
        return program, address, window

    def browser(self):
        b = Browser()
        self.addCleanup(b.close)
        return b

    def page_says(self, browser, element_id, pattern):
        return page_says(browser, element_id, pattern)

    def test_the_page_follows_the_window_and_says_when_the_pc_is_gone(self):
        program, address, window = self.start_far_end(["--wires", "12", "--probe", "none"] + SLOW,
                                                      [tone_7])
        phone = self.browser()
        phone.open(address)
        self.page_says(phone, "count", "^Прозвонка кабеля из 12 проводников$")
        self.page_says(phone, "line", "^Связь с ПК есть$")
        self.page_says(phone, "foundText", "^Найдено 0 из 12$")
        phone.script(WATCH_NUMBER)
        # The sound button is what a tap on a phone unlocks sound with.
        phone.driver.find_element("id", "sound").click()
        self.page_says(phone, "sound", "^Звук включён$")

        program.send("probe 7")
        self.watch_number(window, 2)
        numbers = phone.script("return window.numbers")
        self.assertGreaterEqual(numbers.count("7"), 2, numbers)
        self.assertGreaterEqual(numbers.count(""), 1, numbers)
        self.assertEqual(set(numbers) - {"7", ""}, set(), numbers)
        fetched = phone.script(
            "return performance.getEntriesByType('resource').map(e => e.name)")
        self.assertIn(address + "sound/7.wav", fetched, "the page played the number")

        # The strip after the probe moved: found wires lit, the rest missing.
        program.send("probe 3")
        self.page_says(phone, "foundText", "^Найдено 2 из 12$")
        missing = self.page_says(phone, "missing", "^Не найдены").string
        self.assertEqual(re.findall(r"\d+", missing.split(":", 1)[1]),
                         ["1", "2", "4", "5", "6", "8", "9", "10", "11", "12"])
        lit = phone.script("return [...document.querySelectorAll('.wire.found')]"
                           ".map(e => e.textContent)")
        self.assertEqual(lit, ["3", "7"])

        # No 3.wav: the window's notice reaches the page.
        self.page_says(phone, "notice", "^Отсутствует звуковой файл 3\\.wav $")

        self.desktop.click_centre(window, PANEL5)
        self.assertEqual(program.wait_exit(), 0)
        self.page_says(phone, "over", "^Проверка окончена$")
        self.page_says(phone, "line", "^ПК недоступен")

    def test_two_joined_wires_are_named_alike_in_two_browsers(self):
        program, address, _ = self.start_far_end(["--wires", "12", "--probe", "7,9"])
        phones = [self.browser(), self.browser()]
        for phone in phones:
            phone.open(address)
        for phone in phones:
            self.page_says(phone, "joined", "^Соединены: 7, 9 ")
            self.page_says(phone, "foundText", "^Найдено 2 из 12$")
        # The README's picture of the page on a phone, when asked for.
        shot = os.environ.get("WIREPROBE_FAR_END_SHOT")
        if shot:
            self.page_says(phones[0], "number", "^[79]$")
            phones[0].driver.save_screenshot(shot)

    def test_the_sound_as_on_disk_and_nothing_else(self):
        program, address, _ = self.start_far_end(["--wires", "12", "--probe", "none"], [tone_7])
        with urllib.request.urlopen(address + "sound/7.wav") as reply:
            self.assertEqual(reply.status, 200)
            served = reply.read()
        with open(os.path.join(self.cwd_of(program), "7.wav"), "rb") as f:
            self.assertEqual(served, f.read())

        token = address.rstrip("/").rsplit("/", 1)[1]
        wrong = "%032x" % (int(token, 16) ^ 1)
        for name, line, status in [
                ("wrong token", "GET /%s/ HTTP/1.1" % wrong, 404),
                ("no token", "GET / HTTP/1.1", 404),
                ("outside the token", "GET /7.wav HTTP/1.1", 404),
                ("dot dot", "GET /%s/sound/../../7.wav HTTP/1.1" % token, 404),
                ("dot dot in the number", "GET /%s/sound/..%%2f7.wav HTTP/1.1" % token, 404),
                ("absolute path", "GET /etc/passwd HTTP/1.1", 404),
                ("absolute after the token", "GET /%s//etc/passwd HTTP/1.1" % token, 404),
                ("not a wire", "GET /%s/sound/256.wav HTTP/1.1" % token, 404),
                ("a method that writes", "PUT /%s/sound/7.wav HTTP/1.1" % token, 405),
                ("long request line", "GET /%s/%s HTTP/1.1" % (token, "a" * 20000), 431)]:
            with self.subTest(name):
                got, head, body = raw_request(address, line.encode(),
                                              b"Content-Length: 0\r\n" if "PUT" in line else b"")
                self.assertEqual(got, status, head)
                self.assertEqual(body, b"")

    def cwd_of(self, program):
        return os.readlink("/proc/%d/cwd" % program.pid)

    def test_without_the_option_no_network_socket(self):
        program = self.start([DEMO, "--wires", "12", "--probe", "none"])
        self.window_of(program, TITLE_12)
        self.assertEqual(inet_sockets(program.pid), [])
        printed, _, _ = select.select([program.proc.stdout], [], [], 0)
        self.assertEqual(printed, [], "nothing printed")
        # The same look sees the server's socket when it is asked for.
        with_option, _, _ = self.start_far_end(["--wires", "12", "--probe", "none"])
        self.assertNotEqual(inet_sockets(with_option.pid), [])


if __name__ == "__main__":
    unittest.main()
