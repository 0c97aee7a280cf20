"""wireprobe-demo.exe --far-end under Wine in its sandbox, watched from a
headless chromium on the loopback address: the Windows edition's page, its
spoken numbers and its refusals, and the PC gone after exit."""

import os
import unittest

from far_end import Browser, page_address, page_says, raw_request, tone_7
from test_wine import DEMO, TITLE_12, WineCase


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


if __name__ == "__main__":
    unittest.main()
