#!/usr/bin/env python3
"""Drives headless Chromium through Selenium on the monitor's live page, for the live tests.

    live_page_browser.py URL

Opens URL (with the token, when the page asks for one), then answers one command per line on standard
input with one line on standard output:

    card TIMEOUT_MS               -> "card MODE|OPPONENT|LOCATION" once a card shows a match, or "card none"
    latency MS TIMEOUT_MS         -> "latency SHOWN SEEN_AT_MS" once the card shows a latency of MS or more (epoch
                                     ms when it first did), or "latency none"
    status CLASS TIMEOUT_MS       -> "status CLASS SEEN_AT_MS" once the connection line has that class, or "status none"
    typed TEXT TIMEOUT_MS         -> "typed CELLS IMAGES" once a cell of the page (a card's or the matches')
                                     holds TEXT as text: how many cells do, and how many img elements the page
                                     holds; or "typed none"
    ended TEXT TIMEOUT_MS         -> "ended CELLS IMAGES" the same for the cells of the run's matches only (the
                                     match has ended and is listed), or "ended none"
    shot WIDTH HEIGHT PATH        -> "shot PATH" once a screenshot at that window size is saved
    scheme dark|light             -> "scheme dark|light" once the page is shown in that colour scheme
    console                       -> "console N" and one "message ..." line for each message the page (of URL's
                                     origin) logged
    quit                          -> ends

A JavaScript alert (a text that ran as markup) ends every later command with "alert TEXT".
"""
import os
import sys
import tempfile
import time

from selenium import webdriver
from selenium.common.exceptions import UnexpectedAlertPresentException, WebDriverException
from selenium.webdriver.chrome.service import Service


def say(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()


def start(url):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--disable-gpu", "--disable-dev-shm-usage", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--hide-scrollbars", "--window-size=1280,900",
                     "--user-data-dir=" + tempfile.mkdtemp(prefix="vantor-browser-")):
        options.add_argument(argument)
    # Chromium's sandbox cannot start as root; as anyone else it stays on.
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_page_load_timeout(20)
    driver.get(url)
    return driver


def until(limit_ms, look):
    """look() until it gives something other than None, at most limit_ms; its answer or None."""
    end = time.time() + limit_ms / 1000.0
    while True:
        found = look()
        if found is not None or time.time() >= end:
            return found
        time.sleep(0.02)


# Each look is one script in the page, so that a card drawn anew meanwhile cannot leave a stale element.
CARD = """
for (const card of document.querySelectorAll('article.card')) {
  const terms = card.querySelectorAll('dd');
  if (terms.length < 2) continue;
  return card.querySelector('.mode').textContent + '|' + terms[0].textContent + '|' + terms[1].textContent;
}
return null;
"""
LATENCY = """
const shown = document.querySelector('article.card .figure.latency');
return shown ? shown.textContent : null;
"""
TYPED = """
const cells = [...document.querySelectorAll(arguments[1])].filter((cell) => cell.textContent.includes(arguments[0]));
return cells.length ? cells.length + ' ' + document.getElementsByTagName('img').length : null;
"""


def now_ms():
    return str(int(time.time() * 1000))


def card(driver):
    return driver.execute_script(CARD)


def latency(driver, least):
    shown = driver.execute_script(LATENCY)
    if shown is None or not shown.endswith("ms") or not shown[:-2].isdigit() or int(shown[:-2]) < least:
        return None
    return shown[:-2] + " " + now_ms()


def status(driver, wanted):
    classes = driver.execute_script("return document.getElementById('connection').className").split()
    return now_ms() if wanted in classes else None


def typed(driver, text, cells="td, dd"):
    return driver.execute_script(TYPED, text, cells)


def command(driver, words):
    name = words[0]
    if name == "card":
        found = until(int(words[1]), lambda: card(driver))
        return "card " + (found or "none")
    if name == "latency":
        found = until(int(words[2]), lambda: latency(driver, int(words[1])))
        return "latency " + (found or "none")
    if name == "status":
        found = until(int(words[2]), lambda: status(driver, words[1]))
        return "status %s %s" % (words[1], found) if found else "status none"
    if name in ("typed", "ended"):
        text = " ".join(words[1:-1])
        found = until(int(words[-1]), lambda: typed(driver, text, "td, dd" if name == "typed" else "td"))
        return name + " " + (found or "none")
    if name == "shot":
        driver.set_window_size(int(words[1]), int(words[2]))
        time.sleep(0.5)
        driver.save_screenshot(words[3])
        return "shot " + words[3]
    if name == "scheme":
        driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                               {"features": [{"name": "prefers-color-scheme", "value": words[1]}]})
        return "scheme " + words[1]
    if name == "console":
        # The page's own messages: Chromium logs some of its new tab's too.
        messages = [m for m in driver.get_log("browser") if ORIGIN in m.get("message", "")]
        lines = ["console %d" % len(messages)]
        lines += ["message " + m.get("message", "").replace("\n", " ") for m in messages]
        return "\n".join(lines)
    return "unknown " + name


ORIGIN = ""


def main():
    global ORIGIN
    ORIGIN = "/".join(sys.argv[1].split("/")[:3])
    driver = start(sys.argv[1])
    say("ready")
    alerted = None
    try:
        for line in sys.stdin:
            words = line.split()
            if not words:
                continue
            if words[0] == "quit":
                break
            if alerted is not None:
                say("alert " + alerted)
                continue
            try:
                say(command(driver, words))
            except UnexpectedAlertPresentException as alert:
                alerted = str(alert.alert_text)
                say("alert " + alerted)
            except WebDriverException as failure:
                say("failed " + str(failure).splitlines()[0])
    finally:
        driver.quit()


if __name__ == "__main__":
    main()
