#!/usr/bin/env python3
"""Measures the match report's table of matches in headless Chromium, as a reader's window shows it.

    report_layout.py FILE WIDTH

Prints "table RIGHT VIEWPORT" (the table's right edge and the window's inner width, in CSS pixels) and
"overflowing HEADINGS" (the headings whose text runs beyond their own cell, joined by |; - for none).
"""
import os
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

MEASURE = """
const table = document.querySelector('table.matches');
const right = Math.round(table.getBoundingClientRect().right);
const overflowing = [...table.querySelectorAll('th')].filter((th) => th.scrollWidth > th.clientWidth).map((th) => th.textContent);
return right + ' ' + document.documentElement.clientWidth + '\\n' + (overflowing.length ? overflowing.join('|') : '-');
"""


def main():
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--disable-gpu", "--no-first-run", "--hide-scrollbars",
                     "--window-size=%s,900" % sys.argv[2], "--user-data-dir=" + tempfile.mkdtemp(prefix="vantor-report-")):
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    try:
        driver.get("file://" + sys.argv[1])
        table, overflowing = driver.execute_script(MEASURE).split("\n")
        print("table " + table)
        print("overflowing " + overflowing)
    finally:
        driver.quit()


if __name__ == "__main__":
    main()
