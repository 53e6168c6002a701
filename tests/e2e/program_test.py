#!/usr/bin/env python3
"""The built program end to end: real encoder and decoder libraries, generated files,
the console front-end (no display), standard input from /dev/null or a pseudo-terminal.

Usage: program_test.py --binary build/bin/tovanek [unittest arguments]
Needs sox and lame; tmpfs mounts (for the full and read-only destinations) need root.
"""

import array
import math
import os
import random
import pty
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import wave

BINARY = None


def run_program(args, ini, stdin=subprocess.DEVNULL, timeout=120):
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    env.pop("TOVANEK_RENDERER", None)
    env["TOVANEK_INI"] = ini
    return subprocess.run([BINARY] + list(args), stdin=stdin, capture_output=True,
                          env=env, timeout=timeout, text=True, errors="replace")


def sox(*args):
    subprocess.run(["sox", *args], check=True, capture_output=True)


def read_wav(path):
    """(rate, channels, frames, mono samples as floats in -1..1) of a 16-bit PCM file."""
    with wave.open(path, "rb") as w:
        rate, channels, width, frames = (w.getframerate(), w.getnchannels(),
                                         w.getsampwidth(), w.getnframes())
        data = w.readframes(frames)
    assert width == 2, "16-bit PCM expected"
    samples = array.array("h")
    samples.frombytes(data)
    mono = [sum(samples[i:i + channels]) / (channels * 32768.0)
            for i in range(0, len(samples), channels)]
    return rate, channels, frames, mono


def similarity(a, b, max_lag=3000):
    """Best normalised correlation of b against a over lags up to max_lag samples,
    found coarse (every 8th sample) then fine."""
    def corr(lag, step, start, length):
        sa = sb = saa = sbb = sab = 0.0
        n = 0
        for i in range(start, start + length, step):
            j = i + lag
            if j < 0 or j >= len(b) or i >= len(a):
                continue
            x, y = a[i], b[j]
            sab += x * y
            saa += x * x
            sbb += y * y
            n += 1
        if n == 0 or saa == 0 or sbb == 0:
            return 0.0
        return sab / math.sqrt(saa * sbb)

    start = min(len(a) // 4, 10000)
    length = min(len(a) - start, 20000)
    best = max(range(-max_lag, max_lag + 1, 8), key=lambda l: corr(l, 8, start, length))
    best = max(range(best - 8, best + 9), key=lambda l: corr(l, 2, start, length))
    return corr(best, 1, start, length)


def write(path, data):
    with open(path, "wb" if isinstance(data, bytes) else "w") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def leftovers(folder):
    return [n for n in os.listdir(folder) if n.endswith(".part")]


class Folder(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="tovanek-e2e-")
        self.ini = os.path.join(self.dir, "main.ini")
        self.settings()
        self.mounts = []

    def tearDown(self):
        for m in reversed(self.mounts):
            subprocess.run(["umount", m], capture_output=True)
        shutil.rmtree(self.dir, ignore_errors=True)

    def settings(self, **values):
        body = {"ONAJI": "1", "SLEEP": "0", "WAIT": "0", "MOTODEL": "0"}
        body.update({k: str(v) for k, v in values.items()})
        with open(self.ini, "w") as f:
            f.write("[MAIN]\n" + "".join(f"{k}={v}\n" for k, v in body.items()))

    def p(self, *names):
        return os.path.join(self.dir, *names)

    def tmpfs(self, name, options):
        path = self.p(name)
        os.makedirs(path, exist_ok=True)
        r = subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", path],
                           capture_output=True)
        if r.returncode != 0:
            self.skipTest("cannot mount a tmpfs here")
        self.mounts.append(path)
        return path

    def assertRanCleanly(self, result):
        self.assertGreaterEqual(result.returncode, 0, "killed by a signal:\n" + result.stderr)
        self.assertEqual(result.returncode, 0, result.stderr)

    def assertTally(self, result, converted, skipped, failed):
        """The console's last line counts the files, and any failure gives status 1."""
        self.assertGreaterEqual(result.returncode, 0, "killed by a signal:\n" + result.stderr)
        self.assertEqual(result.stderr.splitlines()[-1],
                         f"変換 {converted}、スキップ {skipped}、失敗 {failed}", result.stderr)
        self.assertEqual(result.returncode, 1 if failed else 0, result.stderr)


class RoundTrip(Folder):
    # name, sox synthesis arguments, rate, channels, output options, least similarity
    SOURCES = [
        ("sine.wav", ["synth", "2", "sine", "440", "sine", "660"], 44100, 2, ["-b", "16"], 0.98),
        ("noise.wav", ["synth", "2", "pinknoise", "gain", "-6"], 44100, 2, ["-b", "16"], 0.9),
        ("silence.wav", ["trim", "0", "2"], 44100, 2, ["-b", "16"], None),
        ("mono48.wav", ["synth", "2", "sine", "1000"], 48000, 1, ["-b", "16"], 0.95),
        ("eight.wav", ["synth", "2", "sine", "300"], 44100, 2, ["-b", "8", "-e", "unsigned"], 0.9),
        ("deep.wav", ["synth", "2", "sine", "500"], 44100, 2, ["-b", "24"], 0.95),
        ("float.wav", ["synth", "2", "sine", "700"], 44100, 2, ["-b", "32", "-e", "float"], 0.95),
    ]

    def make_sources(self):
        os.makedirs(self.p("src"))
        for name, synth, rate, channels, fmt, _ in self.SOURCES:
            out = self.p("src", name)
            sox("-n", "-r", str(rate), "-c", str(channels), *fmt, out, *synth)
            # The 16-bit reference the decoded file is compared with.
            sox(out, "-b", "16", "-e", "signed-integer", self.p("src", name + ".ref.wav"))

    def check_decoded(self, decoded, reference, rate, channels, least):
        d_rate, d_channels, d_frames, d = read_wav(decoded)
        r_rate, _, r_frames, r = read_wav(reference)
        self.assertEqual(d_rate, rate)
        self.assertEqual(d_channels, channels)
        # The encoder's delay and padding may remain: within 0.1 s of the source.
        self.assertLess(abs(d_frames - r_frames), rate // 10, (d_frames, r_frames))
        if least is None:
            self.assertLess(max(abs(x) for x in d), 0.01, "silence stays silent")
        else:
            score = similarity(r, d)
            if os.environ.get("TOVANEK_E2E_VERBOSE"):
                print(f"{os.path.basename(decoded)}: similarity {score:.3f}", file=sys.stderr)
            self.assertGreater(score, least)

    def test_our_mp3s_decode_back_to_their_sources(self):
        self.make_sources()
        wavs = [self.p("src", s[0]) for s in self.SOURCES]
        result = run_program(wavs, self.ini)
        self.assertRanCleanly(result)
        self.assertNotIn("[", result.stderr, "no dialog: " + result.stderr)
        os.makedirs(self.p("mp3"))
        for name, *_ in self.SOURCES:
            mp3 = self.p("src", name[:-4] + ".mp3")
            self.assertTrue(os.path.getsize(mp3) > 1000, mp3)
            shutil.move(mp3, self.p("mp3", name[:-4] + ".mp3"))
        mp3s = [self.p("mp3", s[0][:-4] + ".mp3") for s in self.SOURCES]
        result = run_program(mp3s, self.ini)
        self.assertRanCleanly(result)
        for name, _, rate, channels, _, least in self.SOURCES:
            with self.subTest(name):
                self.check_decoded(self.p("mp3", name), self.p("src", name + ".ref.wav"),
                                   rate, channels, least)
        self.assertEqual(leftovers(self.p("mp3")), [])

    def test_lame_mp3s_decode(self):
        self.make_sources()
        os.makedirs(self.p("mp3"))
        chosen = [s for s in self.SOURCES if s[0] in ("sine.wav", "mono48.wav", "noise.wav")]
        for name, *_ in chosen:
            subprocess.run(["lame", "--quiet", "-b", "128", self.p("src", name + ".ref.wav"),
                            self.p("mp3", name[:-4] + ".mp3")], check=True)
        result = run_program([self.p("mp3", s[0][:-4] + ".mp3") for s in chosen], self.ini)
        self.assertRanCleanly(result)
        for name, _, rate, channels, _, least in chosen:
            with self.subTest(name):
                self.check_decoded(self.p("mp3", name), self.p("src", name + ".ref.wav"),
                                   rate, channels, least)

    def test_names_as_long_as_the_file_system_takes(self):
        # 255 bytes, the limit of a name, with characters of three bytes: both ways, with
        # deletion on.
        self.settings(MOTODEL=1)
        stem = "あ" * 83 + "ab"
        self.assertEqual(len((stem + ".wav").encode()), 255)
        wav, mp3 = self.p(stem + ".wav"), self.p(stem + ".mp3")
        sox("-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "1", "sine", "440")
        self.assertTally(run_program([wav], self.ini), 1, 0, 0)
        self.assertEqual(sorted(os.listdir(self.dir)), sorted(["main.ini", stem + ".mp3"]))
        self.assertTally(run_program([mp3], self.ini), 1, 0, 0)
        self.assertEqual(sorted(os.listdir(self.dir)), sorted(["main.ini", stem + ".wav"]))
        self.assertEqual(read_wav(wav)[:2], (44100, 2))

    def test_deletion_after_both_conversions(self):
        sox("-n", "-r", "44100", "-c", "2", "-b", "16", self.p("a.wav"), "synth", "1", "sine", "440")
        self.settings(MOTODEL=1)
        self.assertRanCleanly(run_program([self.p("a.wav")], self.ini))
        self.assertFalse(os.path.exists(self.p("a.wav")))
        self.assertRanCleanly(run_program([self.p("a.mp3")], self.ini))
        self.assertFalse(os.path.exists(self.p("a.mp3")))
        self.assertEqual(read_wav(self.p("a.wav"))[:2], (44100, 2))


class BadInputs(Folder):
    """A clear message naming the file, no crash, no source deleted, no partial output,
    and the batch going on (the unattended answer to "go on?" is Yes); status 1."""

    def good_wav(self, name="good.wav", seconds=1):
        sox("-n", "-r", "44100", "-c", "2", "-b", "16", self.p(name), "synth", str(seconds),
            "sine", "440")
        return self.p(name)

    def test_wav_inputs(self):
        self.settings(MOTODEL=1)
        good = self.good_wav("ref.wav")

        def truncated(p):
            with open(good, "rb") as f:
                data = f.read(30)
            write(p, data)

        def silent(p):
            # 16-bit stereo at 44.1 kHz with an empty data chunk, then a LIST chunk.
            fmt = struct.pack("<HHIIHH", 1, 2, 44100, 44100 * 4, 4, 16)
            body = (b"WAVEfmt " + struct.pack("<I", 16) + fmt + b"data" + struct.pack("<I", 0)
                    + b"LIST" + struct.pack("<I", 4) + b"INFO")
            write(p, b"RIFF" + struct.pack("<I", len(body)) + body)

        cases = [
            ("missing.wav", lambda p: None, "ファイルを開けません"),
            ("empty.wav", lambda p: write(p, b""), "ファイルが空です"),
            ("text.wav", lambda p: write(p, "just some words, no audio\n" * 10),
             "WAV ファイルではありません"),
            ("cut.wav", truncated, "途中で切れています"),
            ("folder.wav", os.mkdir, "ファイルではありません"),
            ("silent.wav", silent, "WAV ファイルに音声がありません"),
        ]
        for name, make, reason in cases:
            with self.subTest(name):
                bad = self.p(name)
                make(bad)
                later = self.good_wav()
                result = run_program([bad, later], self.ini)
                self.assertTally(result, 1, 0, 1)
                self.assertIn(bad + ": ", result.stderr)
                self.assertIn(reason, result.stderr)
                self.assertIn("はい(Y)/いいえ(N): はい（標準入力が端末ではないため自動で回答）", result.stderr)
                self.assertFalse(os.path.exists(bad[:-4] + ".mp3"))
                self.assertTrue(os.path.exists(self.p("good.mp3")), "the batch went on")
                os.remove(self.p("good.mp3"))
                self.assertEqual(os.path.exists(bad), name != "missing.wav")
                self.assertEqual(leftovers(self.dir), [])

    def test_mp3_inputs(self):
        self.settings(MOTODEL=1)
        id3 = b"ID3\x04\x00\x00\x00\x00\x00\x0aTIT2\x00\x00\x00\x01\x00\x00\x00\x00"
        cases = [
            ("missing.mp3", lambda p: None),
            ("noise.mp3", lambda p: write(p, os.urandom(20000))),
            ("tag.mp3", lambda p: write(p, id3)),
            ("empty.mp3", lambda p: write(p, b"")),
            ("folder.mp3", os.mkdir),
            ("fifo.mp3", os.mkfifo),  # refused at once, not waited on
        ]
        for name, make in cases:
            with self.subTest(name):
                bad = self.p(name)
                make(bad)
                result = run_program([bad], self.ini)
                self.assertTally(result, 0, 0, 1)
                self.assertIn("[ErrorMessage] " + bad + " File Open Error!!", result.stderr)
                self.assertFalse(os.path.exists(bad[:-4] + ".wav"))
                self.assertEqual(os.path.exists(bad), name != "missing.mp3")
                self.assertEqual(leftovers(self.dir), [])

    def test_mp3_damaged_in_the_middle_decodes_around_the_damage(self):
        # What other players play is decoded: the frames before and after the damage.
        self.settings(MOTODEL=1)
        wav = self.good_wav("ref.wav", seconds=5)
        mp3 = self.p("garbled.mp3")
        subprocess.run(["lame", "--quiet", "-b", "128", wav, mp3], check=True)
        data = bytearray(read(mp3))
        third = len(data) // 3
        data[third:third + 20000] = random.Random(7).randbytes(20000)
        write(mp3, bytes(data))
        result = run_program([mp3], self.ini)
        self.assertRanCleanly(result)
        self.assertNotIn("[ErrorMessage]", result.stderr)
        with wave.open(self.p("garbled.wav"), "rb") as w:
            seconds = w.getnframes() / w.getframerate()
        lost = 5 * 20000 / len(data)  # the frames the junk replaced
        self.assertAlmostEqual(seconds, 5 - lost, delta=0.15)
        self.assertFalse(os.path.exists(mp3), "converted, then deleted as asked")
        self.assertEqual(leftovers(self.dir), [])

    def test_read_only_destination(self):
        ro = self.tmpfs("ro", "size=4m")
        shutil.copy(self.good_wav(), os.path.join(ro, "a.wav"))
        subprocess.run(["lame", "--quiet", "-b", "128", self.p("good.wav"), os.path.join(ro, "b.mp3")],
                       check=True)
        subprocess.run(["mount", "-o", "remount,ro", ro], check=True)
        result = run_program([os.path.join(ro, "a.wav"), os.path.join(ro, "b.mp3")], self.ini)
        self.assertTally(result, 0, 0, 2)
        self.assertIn(os.path.join(ro, "a.wav") + ": 保存先のフォルダがないか、書き込めません", result.stderr)
        # The WAV batch goes on (at Yes); the MP3 batch runs and cannot begin its output.
        self.assertIn("[ErrorMessage] " + os.path.join(ro, "b.mp3") + " Decode Error!!", result.stderr)
        self.assertEqual(sorted(os.listdir(ro)), ["a.wav", "b.mp3"])

    def test_full_destination(self):
        full = self.tmpfs("full", "size=200k")
        self.settings(ONAJI=0, SAVEDIR=full, MOTODEL=1)
        wav = self.good_wav("long.wav", seconds=30)  # about 480 KB of MP3
        result = run_program([wav], self.ini)
        self.assertTally(result, 0, 0, 1)
        self.assertIn(wav + ": MP3 ファイルを書き込めません", result.stderr)
        self.assertTrue(os.path.exists(wav))
        self.assertEqual(os.listdir(full), [])

        mp3 = self.p("long.mp3")
        subprocess.run(["lame", "--quiet", "-b", "128", wav, mp3], check=True)
        result = run_program([mp3], self.ini)
        self.assertTally(result, 0, 0, 1)
        self.assertIn(mp3 + ": WAV ファイルを書き込めません", result.stderr)
        self.assertTrue(os.path.exists(mp3))
        self.assertEqual(os.listdir(full), [])


class Console(Folder):
    def wavs(self, *names, seconds=1):
        for n in names:
            sox("-n", "-r", "44100", "-c", "2", "-b", "16", self.p(n), "synth", str(seconds),
                "sine", "440")
        return [self.p(n) for n in names]

    def test_several_files_at_once_match_one_at_a_time(self):
        # Both batches with two jobs give the bytes of a run of one file at a time, one
        # line per file in list order, and one tally.
        names = [f"s{i}.wav" for i in range(4)]
        for i, n in enumerate(names):
            sox("-n", "-r", "44100", "-c", "2", "-b", "16", self.p(n), "synth", str(2 + i),
                "sine", str(300 + 100 * i))
        subprocess.run(["lame", "--quiet", "-b", "128", self.p("s0.wav"), self.p("m.mp3")],
                       check=True)
        subprocess.run(["lame", "--quiet", "-b", "192", self.p("s1.wav"), self.p("n.mp3")],
                       check=True)
        outputs = [n[:-4] + ".mp3" for n in names] + ["m.wav", "n.wav"]
        args = [self.p(n) for n in names] + [self.p("m.mp3"), self.p("n.mp3")]
        results = {}
        for jobs in (1, 2):
            self.settings(JOBS=jobs)
            result = run_program(args, self.ini)
            self.assertTally(result, 6, 0, 0)
            self.assertEqual(result.stdout.splitlines(),
                             [f"{i + 1} / 4  s{i}.wav" for i in range(4)] +
                             ["1 / 2  m.mp3", "2 / 2  n.mp3"], result.stdout)
            results[jobs] = [read(self.p(o)) for o in outputs]
            for o in outputs:
                os.remove(self.p(o))
        self.assertEqual(results[1], results[2])

    def test_plain_output_one_line_per_file(self):
        result = run_program(self.wavs("a.wav", "b.wav"), self.ini)
        self.assertRanCleanly(result)
        self.assertEqual(result.stdout, "1 / 2  a.wav\n2 / 2  b.wav\n")
        self.assertTally(result, 2, 0, 0)

    def test_closed_input_keeps_existing_files(self):
        files = self.wavs("a.wav")
        write(self.p("a.mp3"), b"old")
        result = run_program(files, self.ini)
        self.assertRanCleanly(result)
        self.assertIn("[確認] " + self.p("a.mp3") + " はすでに存在します。上書きしますか？\n"
                      "はい(Y)/いいえ(N)/キャンセル(C): いいえ（標準入力が端末ではないため自動で回答）", result.stderr)
        self.assertEqual(read(self.p("a.mp3")), b"old")

    def test_settings_window_without_display(self):
        start = time.monotonic()
        result = run_program([], self.ini, timeout=20)
        self.assertRanCleanly(result)
        self.assertLess(time.monotonic() - start, 10)
        lines = result.stderr.strip().splitlines()
        self.assertEqual(len(lines), 1, result.stderr)
        self.assertIn("グラフィカルな画面", lines[0])
        self.assertIn(self.ini, lines[0])

    def run_in_terminal(self, args, typed=b"", interrupt_after=None, interrupts=1, timeout=60,
                        interrupt_at=None):
        """Runs the program on a pseudo-terminal, typing `typed` whenever it asks, and
        pressing Ctrl+C `interrupts` times once it has drawn `interrupt_after` lines (or
        once it has written `interrupt_at`). Returns (exit status, everything it wrote)."""
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        env["TOVANEK_INI"] = self.ini
        pid, fd = pty.fork()
        if pid == 0:
            os.execve(BINARY, [BINARY] + args, env)
        out = b""
        answers = typed.split(b"\n")[:-1] if typed else []
        start = time.monotonic()
        interrupted = False
        while True:
            due = (interrupt_after and out.count(b"\r") >= interrupt_after) or \
                (interrupt_at and interrupt_at in out)
            if due and not interrupted:
                for i in range(interrupts):
                    time.sleep(0.3 if i else 0)
                    os.kill(pid, signal.SIGINT)
                interrupted = True
            ready, _, _ = select.select([fd], [], [], 0.2)
            if ready:
                try:
                    chunk = os.read(fd, 4096)
                except OSError:
                    break
                if not chunk:
                    break
                out += chunk
                if answers and out.rstrip().endswith(b":"):
                    os.write(fd, answers.pop(0) + b"\n")
            if time.monotonic() - start > timeout:
                os.kill(pid, signal.SIGKILL)
                self.fail("no end: " + out.decode(errors="replace"))
        _, status = os.waitpid(pid, 0)
        return status, out.decode(errors="replace")

    def test_terminal_redraws_in_place_and_takes_typed_answers(self):
        files = self.wavs("a.wav", "b.wav")
        write(self.p("b.mp3"), b"old")
        status, out = self.run_in_terminal(files, typed=b"maybe\ny\n")
        self.assertEqual(status, 0, out)
        self.assertIn("\r1 / 2  a.wav  [####################] 100%", out)
        self.assertIn("\r2 / 2  b.wav  [####################] 100%", out)
        self.assertEqual(out.count("はい(Y)/いいえ(N)/キャンセル(C): "), 2, out)  # "maybe" is asked again
        self.assertNotEqual(read(self.p("b.mp3")), b"old")

    def test_files_of_one_run_never_replace_each_other(self):
        # a.wav with a.mp3, and the same WAV twice, deletion on, every question answered
        # yes: each file of the user stays until its own output exists.
        self.settings(MOTODEL=1)
        a_wav, b_wav = self.wavs("a.wav", "b.wav")
        subprocess.run(["lame", "--silent", b_wav, self.p("a.mp3")], check=True)
        before = read(a_wav), read(self.p("a.mp3"))
        write(self.p("b.mp3"), b"old")
        status, out = self.run_in_terminal([a_wav, b_wav, b_wav, self.p("a.mp3")],
                                           typed=b"y\ny\ny\ny\n")
        self.assertEqual(status, 0, out)
        self.assertEqual((read(a_wav), read(self.p("a.mp3"))), before)
        self.assertIn(self.p("a.mp3") + " は今回変換するファイルです", out)
        self.assertIn(self.p("a.wav") + " は今回変換するファイルです", out)
        self.assertIn(self.p("b.mp3") + " は今回 " + b_wav + " から作ったファイルです", out)
        self.assertEqual(out.count("はい(Y)/いいえ(N)/キャンセル(C): "), 1, out)
        self.assertNotEqual(read(self.p("b.mp3")), b"old")
        self.assertFalse(os.path.exists(b_wav))

    def test_yes_to_a_destination_that_cannot_be_replaced(self):
        ro = self.tmpfs("ro", "size=1m")
        write(os.path.join(ro, "a.mp3"), b"old")
        subprocess.run(["mount", "-o", "remount,ro", ro], check=True)
        self.settings(ONAJI=0, SAVEDIR=ro, MOTODEL=1)
        files = self.wavs("a.wav", "b.wav")
        status, out = self.run_in_terminal(files, typed=b"y\n")
        self.assertEqual(status, 0, out)
        self.assertIn(os.path.join(ro, "a.mp3") + "を削除できませんでした。処理を中止します。", out)
        self.assertEqual(read(os.path.join(ro, "a.mp3")), b"old")
        self.assertTrue(all(os.path.exists(f) for f in files))
        self.assertNotIn("100%", out)  # told before any work

    def test_terminal_cancel(self):
        files = self.wavs("a.wav", "b.wav")
        write(self.p("a.mp3"), b"old")
        status, out = self.run_in_terminal(files, typed=b"c\n")
        self.assertEqual(status, 0, out)
        self.assertEqual(read(self.p("a.mp3")), b"old")
        self.assertFalse(os.path.exists(self.p("b.mp3")))

    def test_interrupt_stops_after_the_current_file(self):
        self.settings(JOBS=1)  # one current file
        files = self.wavs("a.wav", "b.wav", "c.wav", seconds=20)
        status, out = self.run_in_terminal(files, interrupt_after=3)
        # Interrupted, and says so: a shell loop or make stops too (status 130).
        self.assertTrue(os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGINT, out)
        self.assertIn("中断", out)
        made = [os.path.exists(self.p(n)) for n in ("a.mp3", "b.mp3", "c.mp3")]
        self.assertEqual(made, [True, False, False], out)
        self.assertEqual(leftovers(self.dir), [])

    def test_second_interrupt_abandons_the_file_at_once(self):
        self.settings(MOTODEL=1)
        files = self.wavs("a.wav", "b.wav", seconds=240)
        status, out = self.run_in_terminal(files, interrupt_after=3, interrupts=2)
        self.assertTrue(os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGINT, out)
        self.assertIn("中止", out)
        self.assertEqual([os.path.exists(self.p(n)) for n in ("a.mp3", "b.mp3", "a.wav", "b.wav")],
                         [False, False, True, True], out)
        self.assertEqual(leftovers(self.dir), [])

    def test_interrupt_at_a_question_ends_the_whole_run(self):
        # Ctrl+C at the WAV's question: the question ends without overwriting, and no file
        # starts after it, in this batch or the next; the last line still counts.
        self.settings(MOTODEL=1)
        a_wav, m1_wav = self.wavs("a.wav", "m1.wav")
        write(self.p("a.mp3"), b"old")
        subprocess.run(["lame", "--quiet", "-b", "128", m1_wav, self.p("m1.mp3")], check=True)
        os.remove(m1_wav)
        status, out = self.run_in_terminal([a_wav, self.p("m1.mp3")],
                                           interrupt_at="キャンセル(C): ".encode())
        self.assertTrue(os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGINT, out)
        self.assertEqual(read(self.p("a.mp3")), b"old")
        self.assertEqual([os.path.exists(self.p(n)) for n in ("a.wav", "m1.mp3", "m1.wav")],
                         [True, True, False], out)
        self.assertIn("変換 0、スキップ 2、失敗 0", out)

    def test_stops_work_while_the_output_is_blocked(self):
        # Standard output and error go to a pipe that is full and never read: a stop
        # must still end the run at once and leave nothing behind.
        wav = self.wavs("long.wav", seconds=600)[0]
        env = dict(os.environ, TOVANEK_INI=self.ini)
        for var in ("DISPLAY", "WAYLAND_DISPLAY", "TOVANEK_RENDERER"):
            env.pop(var, None)
        for signals in ((signal.SIGTERM,), (signal.SIGHUP,), (signal.SIGINT, signal.SIGINT)):
            with self.subTest(signals=signals):
                read_end, write_end = os.pipe()
                os.set_blocking(write_end, False)
                try:
                    while True:
                        os.write(write_end, b"x" * 4096)
                except BlockingIOError:
                    pass
                os.set_blocking(write_end, True)
                proc = subprocess.Popen([BINARY, wav], stdin=subprocess.DEVNULL,
                                        stdout=write_end, stderr=write_end, env=env)
                os.close(write_end)
                try:
                    time.sleep(1)
                    start = time.monotonic()
                    for i, sig in enumerate(signals):
                        time.sleep(0.3 if i else 0)
                        proc.send_signal(sig)
                    proc.wait(timeout=10)
                    self.assertLess(time.monotonic() - start, 2)
                finally:
                    if proc.poll() is None:
                        proc.kill()
                        proc.wait()
                    os.close(read_end)
                self.assertEqual(proc.returncode, -signals[-1])
                self.assertTrue(os.path.exists(wav))
                self.assertFalse(os.path.exists(self.p("long.mp3")))
                self.assertEqual(leftovers(self.dir), [])

    def long_sources(self):
        """A WAV that takes seconds to encode and an MP3 that takes seconds to decode."""
        wav = self.wavs("long.wav", seconds=600)[0]  # about 5 s of encoding
        self.wavs("piece.wav", seconds=10)
        subprocess.run(["lame", "--quiet", "-t", "-b", "128", self.p("piece.wav"),
                        self.p("piece.mp3")], check=True)
        write(self.p("song.mp3"), read(self.p("piece.mp3")) * 150)  # 25 minutes
        for n in ("piece.wav", "piece.mp3"):
            os.remove(self.p(n))
        return [(wav, self.p("long.mp3")), (self.p("song.mp3"), self.p("song.wav"))]

    def start_until_writing(self, source):
        """Starts the program on `source` without a terminal and returns it once its
        temporary output exists."""
        env = dict(os.environ, TOVANEK_INI=self.ini)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("TOVANEK_RENDERER", None)
        before = set(leftovers(self.dir))
        proc = subprocess.Popen([BINARY, source], stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        end = time.monotonic() + 60
        while not set(leftovers(self.dir)) - before:
            if proc.poll() is not None or time.monotonic() > end:
                proc.kill()
                self.fail("no temporary output: " + proc.communicate()[1].decode(errors="replace"))
            time.sleep(0.02)
        return proc

    def test_termination_signals_abandon_the_file_at_once(self):
        self.settings(MOTODEL=1)
        for source, output in self.long_sources():
            for sig in (signal.SIGTERM, signal.SIGHUP):
                with self.subTest(source=os.path.basename(source), signal=sig):
                    proc = self.start_until_writing(source)
                    start = time.monotonic()
                    proc.send_signal(sig)
                    _, err = proc.communicate(timeout=30)
                    self.assertLess(time.monotonic() - start, 2)
                    self.assertEqual(proc.returncode, -sig, err)  # 143, 129 in a shell
                    self.assertIn("中止", err.decode())
                    self.assertFalse(os.path.exists(output))
                    self.assertTrue(os.path.exists(source))
                    self.assertEqual(leftovers(self.dir), [])

    def test_the_next_run_removes_what_a_killed_run_left(self):
        write(self.p(".other.mp3.AbCd12.part"), b"another destination's")
        os.utime(self.p(".other.mp3.AbCd12.part"), (0, 0))
        for source, output in self.long_sources():
            with self.subTest(os.path.basename(source)):
                proc = self.start_until_writing(source)
                proc.kill()
                proc.communicate()
                left = [n for n in leftovers(self.dir) if not n.startswith(".other")]
                self.assertEqual(len(left), 1)
                # The same destination again at once, from a short source this time.
                if source.endswith(".wav"):
                    self.wavs(os.path.basename(source))
                else:
                    self.wavs("short.wav")
                    subprocess.run(["lame", "--quiet", "-b", "128", self.p("short.wav"), source],
                                   check=True)
                self.assertTally(run_program([source], self.ini), 1, 0, 0)
                self.assertTrue(os.path.exists(output))
                self.assertEqual(leftovers(self.dir), [".other.mp3.AbCd12.part"])

    def test_unattended_run_goes_on_keeps_files_and_counts(self):
        odd = "a\x1b[31mb\nc.wav"
        files = self.wavs(odd, "c.wav")
        write(self.p("bad.wav"), "no audio here\n" * 10)
        write(self.p("c.mp3"), b"old")
        result = run_program([files[0], self.p("bad.wav"), files[1]], self.ini)
        self.assertTally(result, 1, 1, 1)
        self.assertTrue(os.path.exists(self.p(odd[:-4] + ".mp3")))
        self.assertEqual(read(self.p("c.mp3")), b"old")
        self.assertIn("いいえ（標準入力が端末ではないため自動で回答）", result.stderr)
        self.assertIn("はい（標準入力が端末ではないため自動で回答）", result.stderr)
        # Control characters of the name are shown, never sent to the terminal.
        self.assertEqual(result.stdout.splitlines()[0], "1 / 3  a\\e[31mb\\nc.wav")
        self.assertNotIn("\x1b", result.stdout + result.stderr)


class Desktop(Folder):
    """The GTK window on a private Xvfb display with a window manager: its close box
    during a long conversion."""

    @classmethod
    def setUpClass(cls):
        if not all(shutil.which(t) for t in ("Xvfb", "openbox", "xdotool")):
            raise unittest.SkipTest("needs Xvfb, openbox and xdotool")
        n = 150
        while os.path.exists(f"/tmp/.X{n}-lock") or os.path.exists(f"/tmp/.X11-unix/X{n}"):
            n += 1
        cls.display = f":{n}"
        cls.xvfb = subprocess.Popen(["Xvfb", cls.display, "-screen", "0", "1280x1024x24",
                                     "-nolisten", "tcp"], stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        end = time.monotonic() + 10
        while not os.path.exists(f"/tmp/.X11-unix/X{n}") and time.monotonic() < end:
            time.sleep(0.1)
        env = dict(os.environ, DISPLAY=cls.display)
        cls.wm = subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        time.sleep(1)

    @classmethod
    def tearDownClass(cls):
        for p in (cls.wm, cls.xvfb):
            p.terminate()
            p.wait()

    def xdotool(self, *args):
        env = dict(os.environ, DISPLAY=self.display)
        return subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True,
                              timeout=20)

    def test_close_box_abandons_the_conversion_at_once(self):
        self.settings(MOTODEL=1)
        console = Console("long_sources")
        console.dir, console.ini = self.dir, self.ini
        (wav, mp3), (song, _) = console.long_sources()
        # Several long conversions of each kind, so that one is surely running when the
        # close arrives, however late it comes on a busy machine.
        def copies(first, stem, ext):
            names = [first] + [self.p(f"{stem}{i}{ext}") for i in range(1, 4)]
            for extra in names[1:]:
                os.link(first, extra)
            return names

        for sources in (copies(wav, "long", ".wav"), copies(song, "song", ".mp3")):
            with self.subTest(os.path.basename(sources[0])):
                env = dict(os.environ, TOVANEK_INI=self.ini, DISPLAY=self.display,
                           TOVANEK_RENDERER="gtk", NO_AT_BRIDGE="1", GDK_BACKEND="x11",
                           ASAN_OPTIONS="detect_leaks=0")
                proc = subprocess.Popen([BINARY, *sources], env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                try:
                    windows = self.xdotool("search", "--sync", "--onlyvisible", "--name",
                                           "^Tovanek$")
                    self.xdotool("windowactivate", "--sync", windows.stdout.split()[0])
                    end = time.monotonic() + 60
                    while not leftovers(self.dir) and proc.poll() is None:
                        self.assertLess(time.monotonic(), end, "no temporary output")
                        time.sleep(0.02)
                    writing = leftovers(self.dir)
                    start = time.monotonic()
                    # Pressed as the user would, so that the window manager closes it.
                    self.xdotool("key", "--clearmodifiers", "alt+F4")
                    _, err = proc.communicate(timeout=30)
                finally:
                    if proc.poll() is None:
                        proc.kill()
                        proc.communicate()
                self.assertLess(time.monotonic() - start, 2)
                self.assertEqual(proc.returncode, 0, err)
                self.assertTrue(writing, "converting when closed")
                # ".song2.wav.XXXXXX.part": the files being written when the window closed
                # stay unmade, with their sources; with several files at once a later file
                # may have finished meanwhile, its output whole and its source kept, since
                # the files before it were not dealt with.
                outputs = [s[:-4] + (".mp3" if s.endswith(".wav") else ".wav") for s in sources]
                for part in writing:
                    current = self.p(part[1:-len(".XXXXXX.part")])
                    self.assertFalse(os.path.exists(current))
                    self.assertTrue(os.path.exists(sources[outputs.index(current)]))
                # Nothing of the user's is lost: each file has its source or its output.
                for source, output in zip(sources, outputs):
                    self.assertTrue(os.path.exists(source) or os.path.exists(output), source)
                self.assertEqual(leftovers(self.dir), [])
                with open(self.ini) as f:
                    self.assertIn("FORM_LEFT=", f.read(), "the position is saved")


if __name__ == "__main__":
    if "--binary" in sys.argv:
        i = sys.argv.index("--binary")
        BINARY = os.path.abspath(sys.argv[i + 1])
        del sys.argv[i:i + 2]
    else:
        BINARY = os.environ.get("TOVANEK_BIN", "")
    if not BINARY or not os.access(BINARY, os.X_OK):
        sys.exit("no program: pass --binary build/bin/tovanek")
    unittest.main()
