"""wireprobe-demo.exe --far-end under Wine in its sandbox, watched from a
headless chromium on the loopback address: the Windows edition's page, its
spoken numbers and its refusals, and the PC gone after exit."""

import os
import shutil
import tempfile
import unittest

from far_end import Browser, page_address, page_says, raw_request, tone_7
from test_wine import DEMO, TITLE_12, WineCase


def descendants(pid):
    children = {}
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/stat" % entry) as f:
                # The name in brackets may hold spaces; the parent follows it.
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            continue
        children.setdefault(parent, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def windows_modules(program, exe):
    """The files mapped into the Windows program's own process under Wine,
    by name in lower case: its DLLs, Wine's built-in ones included."""
    for pid in descendants(program.pid):
        try:
            with open("/proc/%d/maps" % pid) as f:
                names = {os.path.basename(line.split(None, 5)[-1].strip()).lower()
                         for line in f if len(line.split(None, 5)) == 6}
        except OSError:
            continue
        if os.path.basename(exe).lower() in names:
            return names
    raise AssertionError("no process of %s among %d" % (exe, program.pid))


# What the page needs of the system; the tester alone needs none of it.
NETWORK_DLLS = {"wireprobe-farend.dll", "ws2_32.dll", "mswsock.dll", "iphlpapi.dll", "bcrypt.dll"}


class WineFarEndTest(WineCase):
    def page_says(self, browser, element_id, pattern):
        return page_says(browser, element_id, pattern)

    def test_the_windows_page_names_the_joined_wires_and_says_when_the_pc_is_gone(self):
        program = self.start([DEMO, "--far-end", "--wires", "12", "--probe", "7,9"],
                             files=[tone_7])
        address = page_address(program, timeout=120)
        window = self.window_of(program, TITLE_12)
        phone = Browser()
        self.addCleanup(phone.close)
        phone.open(address)
        self.page_says(phone, "count", "^Прозвонка кабеля из 12 проводников$")
        self.page_says(phone, "joined", "^Соединены: 7, 9 ")
        self.page_says(phone, "foundText", "^Найдено 2 из 12$")
        self.page_says(phone, "notice", "^Отсутствует звуковой файл 9\\.wav $")

        status, _, served = raw_request(address, b"GET %ssound/7.wav HTTP/1.1" % (
            b"/" + address.split("/", 3)[3].encode()))
        self.assertEqual(status, 200)
        with open(os.path.join(os.readlink("/proc/%d/cwd" % program.pid), "7.wav"), "rb") as f:
            self.assertEqual(served, f.read())
        token = address.rstrip("/").rsplit("/", 1)[1]
        for line in (b"GET /%032x/ HTTP/1.1" % (int(token, 16) ^ 1),
                     b"GET /%s/../7.wav HTTP/1.1" % token.encode(),
                     b"GET /%s/%s HTTP/1.1" % (token.encode(), b"a" * 20000)):
            status, head, body = raw_request(address, line)
            self.assertIn(status, (404, 431), head)
            self.assertEqual(body, b"")

        self.exit_with_lines_off(program, window)
        self.page_says(phone, "line", "^ПК недоступен")

    def test_without_the_option_the_page_and_the_network_are_not_loaded(self):
        program = self.start([DEMO, "--wires", "12", "--probe", "none"])
        self.window_of(program, TITLE_12)
        self.assertEqual(windows_modules(program, DEMO) & NETWORK_DLLS, set())
        # The same look sees them when the page is asked for.
        with_option = self.start([DEMO, "--far-end", "--wires", "12", "--probe", "none"])
        page_address(with_option, timeout=120)
        self.assertLessEqual({"wireprobe-farend.dll", "ws2_32.dll"},
                             windows_modules(with_option, DEMO))

    def test_a_program_without_its_page_dll_says_so_and_goes_on(self):
        folder = tempfile.mkdtemp(prefix="wp-no-dll-")
        self.addCleanup(shutil.rmtree, folder)
        alone = os.path.join(folder, os.path.basename(DEMO))
        shutil.copy(DEMO, alone)
        program = self.start([alone, "--far-end", "--wires", "12", "--probe", "none"])
        window = self.window_of(program, TITLE_12)
        self.exit_with_lines_off(program, window)
        self.assertIn("far end: not started: ", program.errors())
        self.assertIn("wireprobe-farend.dll", program.errors())
        self.assertNotIn("far end: http://", program.output)


if __name__ == "__main__":
    unittest.main()
