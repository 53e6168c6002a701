#!/usr/bin/env python3
"""The Windows program end to end under Wine, checked from the Linux side.

Usage: program_test.py --bin build-win32/bin [unittest arguments]

Each case copies Tovanek.exe, GOGO.DLL and VBMP3.DLL into a fresh folder with its own
main.ini, runs the program under Wine without a display, in a Japanese prefix (code page
932) or an English one (1252), and looks at the files it leaves: MP3s decoded by mpg123
and ffprobe, WAVs compared with `mpg123 -w` of the same MP3. Without a display the
program keeps the console's rules: each dialog on stderr (in UTF-8), the answer that
keeps the user's files and lets the batch go on, a tally line at the end and status 1
after a failed file. Needs wine, sox, lame, mpg123 and ffprobe.
"""

import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
WINE_RUN = os.path.join(HERE, "..", "..", "scripts", "wine-run.sh")
BIN = None
PROGRAM_FILES = ("Tovanek.exe", "GOGO.DLL", "VBMP3.DLL")

SO = "ソ"          # CP932 0x83 0x5C: its second byte is the value of '\'
HYO = "表"         # CP932 0x95 0x5C
NOURYOKU = "能力"  # CP932 0x94 0x5C 0x97 0xCD
KOREAN = "한국어"   # in no ANSI code page of a Japanese or a western system
EMOJI = "😀"       # beyond the BMP: two UTF-16 units


def run_wine(args, cwd, timeout=180, lang="ja"):
    # Without a display, as a batch run from a script or a service meets it (the windows
    # have tests of their own, tests/win32ui).
    env = dict(os.environ, TOVANEK_WINE_LANG=lang)
    for var in ("DISPLAY", "WAYLAND_DISPLAY", "TOVANEK_RENDERER"):
        env.pop(var, None)
    return subprocess.run([WINE_RUN, *args], cwd=cwd, capture_output=True, timeout=timeout,
                          env=env)


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def sox(*args):
    subprocess.run(["sox", *args], check=True, capture_output=True)


def wav_info(path):
    """(rate, channels, frames, PCM bytes) of a 16-bit PCM WAV file."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", path
    pos, fmt, pcm = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif cid == b"data":
            pcm = body
        pos += 8 + size + (size & 1)
    assert fmt and fmt[0] == 1 and fmt[5] == 16, "16-bit PCM expected"
    return fmt[2], fmt[1], len(pcm) // (2 * fmt[1]), pcm


def decoded_by_mpg123(mp3, out_wav):
    subprocess.run(["mpg123", "-q", "-w", out_wav, mp3], check=True, capture_output=True)
    return wav_info(out_wav)


def ffprobe(mp3):
    out = subprocess.run(
        ["ffprobe", "-v", "error", "-select_streams", "a:0", "-count_frames", "-show_entries",
         "stream=codec_name,sample_rate,channels,nb_read_frames", "-of",
         "default=noprint_wrappers=1", mp3], check=True, capture_output=True, text=True).stdout
    return dict(line.split("=", 1) for line in out.split())


def largest_difference(pcm_a, pcm_b):
    n = len(pcm_a) // 2
    a = struct.unpack("<%dh" % n, pcm_a)
    b = struct.unpack("<%dh" % n, pcm_b[:2 * n])
    return max((abs(x - y) for x, y in zip(a, b)), default=0)


class WindowsProgram(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="tovanek-win32-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        for name in PROGRAM_FILES:
            shutil.copy(os.path.join(BIN, name), self.dir)
        self.ini(ONAJI=1, SLEEP=0, WAIT=0)

    def ini(self, **values):
        text = "[MAIN]\r\n" + "".join("%s=%s\r\n" % kv for kv in values.items())
        with open(os.path.join(self.dir, "main.ini"), "wb") as f:
            f.write(text.encode("cp932"))

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def make_wav(self, path, seconds=2.0, rate=44100, channels=2):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        sox("-n", "-r", str(rate), "-c", str(channels), "-b", "16", path, "synth",
            str(seconds), "sine", "300-3000", "sine", "440")

    def make_mp3(self, path, seconds=2.0):
        wav = path + ".src.wav"
        self.make_wav(wav, seconds)
        subprocess.run(["lame", "--quiet", "-b", "128", wav, path], check=True)
        os.remove(wav)

    def run_program(self, *paths, lang="ja"):
        result = run_wine([self.path("Tovanek.exe"), *[windows_path(p) for p in paths]],
                          self.dir, lang=lang)
        return result, result.stderr.decode("utf-8", errors="replace")

    def check_mp3_of(self, wav, mp3):
        rate, channels, frames, _ = wav_info(wav)
        probe = ffprobe(mp3)
        self.assertEqual(probe["codec_name"], "mp3")
        self.assertEqual(int(probe["sample_rate"]), rate)
        self.assertEqual(int(probe["channels"]), channels)
        # The encoder's frames: the samples with the encoder delay and the padding, in
        # frames of 1,152, plus the info frame that mpg123 skips.
        self.assertGreaterEqual(int(probe["nb_read_frames"]), (frames + 1151) // 1152)
        # The info frame makes the decoded length exact.
        d_rate, d_channels, d_frames, _ = decoded_by_mpg123(mp3, mp3 + ".check.wav")
        self.assertEqual((d_rate, d_channels, d_frames), (rate, channels, frames))

    def check_wav_of(self, mp3, wav):
        ref = decoded_by_mpg123(mp3, mp3 + ".ref.wav")
        got = wav_info(wav)
        self.assertEqual(got[:3], ref[:3])
        # The 32-bit decoder's synthesis rounds a few samples the other way than the
        # 64-bit one of the Linux mpg123: at most one step apart.
        self.assertLessEqual(largest_difference(got[3], ref[3]), 1)


class RoundTrip(WindowsProgram):
    def test_wav_and_mp3_convert_beside_their_sources(self):
        self.make_wav(self.path("a.wav"))
        self.make_mp3(self.path("b.mp3"))
        result, err = self.run_program(self.path("a.wav"), self.path("b.mp3"))
        self.assertEqual(result.returncode, 0, err)
        self.check_mp3_of(self.path("a.wav"), self.path("a.mp3"))
        self.check_wav_of(self.path("b.mp3"), self.path("b.wav"))
        # Nothing half-written is left behind.
        self.assertEqual(sorted(n for n in os.listdir(self.dir) if n.endswith(".part")), [])

    def test_mono_and_another_rate(self):
        self.make_wav(self.path("m.wav"), seconds=1.3, rate=22050, channels=1)
        result, err = self.run_program(self.path("m.wav"))
        self.assertEqual(result.returncode, 0, err)
        self.check_mp3_of(self.path("m.wav"), self.path("m.mp3"))


    def test_low_rates_and_bytes_after_the_audio(self):
        # An 8 kHz WAV at the default bit rate takes the highest its MPEG version has; an
        # MP3 with zeros or noise after its last frame decodes as far as mpg123 does; and
        # the file given after them converts too. (Some noise tails make mpg123 itself
        # restart on a false frame header; this seed's does not.)
        self.make_wav(self.path("low.wav"), seconds=1.5, rate=8000, channels=1)
        tails = {"zeros.mp3": bytes(1100), "noise.mp3": random.Random(1).randbytes(3000)}
        for name, tail in tails.items():
            self.make_mp3(self.path(name))
            with open(self.path(name), "ab") as f:
                f.write(tail)
        self.make_wav(self.path("last.wav"))
        result, err = self.run_program(self.path("low.wav"), self.path("last.wav"),
                                       *[self.path(n) for n in tails])
        self.assertEqual(result.returncode, 0, err)
        self.check_mp3_of(self.path("low.wav"), self.path("low.mp3"))
        self.check_mp3_of(self.path("last.wav"), self.path("last.mp3"))
        for name in tails:
            with self.subTest(name):
                self.check_wav_of(self.path(name), self.path(name[:-4] + ".wav"))


class JapaneseNames(WindowsProgram):
    def test_names_whose_trail_byte_is_a_backslash_convert_end_to_end(self):
        folder = self.path(NOURYOKU)
        wav, mp3 = os.path.join(folder, SO + ".wav"), os.path.join(folder, HYO + ".mp3")
        self.make_wav(wav)
        self.make_mp3(mp3)
        result, err = self.run_program(wav, mp3)
        self.assertEqual(result.returncode, 0, err)
        self.check_mp3_of(wav, os.path.join(folder, SO + ".mp3"))
        self.check_wav_of(mp3, os.path.join(folder, HYO + ".wav"))

    def test_the_overwrite_question_names_the_file_and_no_keeps_it(self):
        folder = self.path(NOURYOKU)
        wav, out = os.path.join(folder, SO + ".wav"), os.path.join(folder, SO + ".mp3")
        self.make_wav(wav)
        with open(out, "wb") as f:
            f.write(b"keep me")
        result, err = self.run_program(wav)
        self.assertEqual(result.returncode, 0, err)
        # The question names the destination, and the answer without a display keeps the
        # file.
        self.assertIn(windows_path(out) + " はすでに存在します。上書きしますか？", err)
        with open(out, "rb") as f:
            self.assertEqual(f.read(), b"keep me")

    def test_deletion_of_the_source_after_the_conversion(self):
        self.ini(ONAJI=1, SLEEP=0, WAIT=0, MOTODEL=1)
        folder = self.path(NOURYOKU)
        wav = os.path.join(folder, SO + ".wav")
        self.make_wav(wav)
        source = wav_info(wav)
        result, err = self.run_program(wav)
        self.assertEqual(result.returncode, 0, err)
        self.assertFalse(os.path.exists(wav))
        d = decoded_by_mpg123(os.path.join(folder, SO + ".mp3"), self.path("check.wav"))
        self.assertEqual(d[:3], source[:3])


class AnyNames(WindowsProgram):
    """Names no ANSI code page holds, on a Japanese and on an English system."""

    def test_korean_and_emoji_names_convert_end_to_end(self):
        for lang in ("ja", "en"):
            with self.subTest(lang):
                folder = self.path(lang + KOREAN)
                wavs = [os.path.join(folder, KOREAN + ".wav"), os.path.join(folder, EMOJI + ".wav")]
                mp3 = os.path.join(folder, EMOJI + KOREAN + ".mp3")
                for wav in wavs:
                    self.make_wav(wav)
                self.make_mp3(mp3)
                result, err = self.run_program(*wavs, mp3, lang=lang)
                self.assertEqual(result.returncode, 0, err)
                for wav in wavs:
                    self.check_mp3_of(wav, wav[:-4] + ".mp3")
                self.check_wav_of(mp3, mp3[:-4] + ".wav")
                self.assertIn("変換 3、スキップ 0、失敗 0", err)

    def test_the_texts_are_japanese_on_an_english_system(self):
        folder = self.path(KOREAN)
        wav, out = os.path.join(folder, EMOJI + ".wav"), os.path.join(folder, EMOJI + ".mp3")
        self.make_wav(wav)
        with open(out, "wb") as f:
            f.write(b"keep me")
        result, err = self.run_program(wav, lang="en")
        self.assertEqual(result.returncode, 0, err)
        self.assertIn("[確認] " + windows_path(out) + " はすでに存在します。上書きしますか？", err)
        self.assertNotIn("?", err.replace("？", ""))
        with open(out, "rb") as f:
            self.assertEqual(f.read(), b"keep me")


class Unattended(WindowsProgram):
    """Without a display: the console's answers, tally line and exit status."""

    def test_a_failed_file_lets_the_batch_go_on_and_ends_with_status_1(self):
        self.make_wav(self.path("good.wav"))
        with open(self.path("broken.wav"), "wb") as f:
            f.write(b"RIFF\x10\x00\x00\x00WAVEjunk")
        result, err = self.run_program(self.path("broken.wav"), self.path("good.wav"))
        self.assertEqual(result.returncode, 1, err)
        self.assertIn(windows_path(self.path("broken.wav")) + ": ", err)
        self.check_mp3_of(self.path("good.wav"), self.path("good.mp3"))
        self.assertFalse(os.path.exists(self.path("broken.mp3")))
        self.assertTrue(err.rstrip().endswith("変換 1、スキップ 0、失敗 1"), err)

    def test_an_existing_file_is_kept_and_the_next_one_converted(self):
        for name in ("a.wav", "b.wav"):
            self.make_wav(self.path(name))
        with open(self.path("a.mp3"), "wb") as f:
            f.write(b"keep me")
        result, err = self.run_program(self.path("a.wav"), self.path("b.wav"))
        self.assertEqual(result.returncode, 0, err)
        with open(self.path("a.mp3"), "rb") as f:
            self.assertEqual(f.read(), b"keep me")
        self.check_mp3_of(self.path("b.wav"), self.path("b.mp3"))
        self.assertTrue(err.rstrip().endswith("変換 1、スキップ 1、失敗 0"), err)


class Libraries(WindowsProgram):
    def test_without_the_decoder_library_the_program_does_not_start(self):
        self.make_wav(self.path("a.wav"))
        os.remove(self.path("VBMP3.DLL"))
        result, err = self.run_program(self.path("a.wav"))
        self.assertNotEqual(result.returncode, 0)
        self.assertFalse(os.path.exists(self.path("a.mp3")))

    def test_without_the_encoder_library_the_program_says_so_and_ends(self):
        self.make_wav(self.path("a.wav"))
        os.remove(self.path("GOGO.DLL"))
        result, err = self.run_program(self.path("a.wav"))
        self.assertIn("GOGO.DLLを初期化できません.", err)
        self.assertFalse(os.path.exists(self.path("a.mp3")))

    def test_the_encoder_library_found_through_the_registry(self):
        lib = self.path(NOURYOKU, "lib")
        os.makedirs(lib)
        shutil.move(self.path("GOGO.DLL"), os.path.join(lib, "GOGO.DLL"))
        key = "HKCU\\Software\\MarineCat\\GOGO_DLL"
        added = run_wine(["reg", "add", key, "/v", "INSTPATH", "/t", "REG_SZ", "/d",
                          windows_path(os.path.join(lib, "GOGO.DLL")), "/f"], self.dir)
        self.assertEqual(added.returncode, 0, added.stderr)
        self.addCleanup(run_wine, ["reg", "delete", key, "/f"], self.dir)
        self.make_wav(self.path("a.wav"))
        result, err = self.run_program(self.path("a.wav"))
        self.assertEqual(result.returncode, 0, err)
        self.check_mp3_of(self.path("a.wav"), self.path("a.mp3"))


def main():
    global BIN
    args = sys.argv[1:]
    if len(args) >= 2 and args[0] == "--bin":
        BIN = os.path.abspath(args[1])
        args = args[2:]
    if BIN is None:
        sys.exit("usage: program_test.py --bin build-win32/bin [unittest arguments]")
    unittest.main(argv=[sys.argv[0]] + args, verbosity=2)


if __name__ == "__main__":
    main()
