// The save round trip of save_bench.cpp on mono's BinaryFormatter, for bench/save_vs_mono.sh:
// the same record, serialized into one reused MemoryStream and read back, ROUNDS times after
// WARMUP untimed round trips. Built by the script with tests/peer/SaveData.cs (the record's
// classes) as Assembly-CSharp.exe, so the library record carries the game's default library name
// and the message is byte for byte the game's.
//
//   mono Assembly-CSharp.exe ROUNDS WARMUP     prints: ROUNDS NS_PER_ROUND_TRIP MESSAGE_BYTES

using System;
using System.Diagnostics;
using System.Globalization;
using System.IO;
using System.Runtime.Serialization.Formatters.Binary;

public static class RoundTrip {
  // The record of MidGame() in tests/support/sample_saves.h.
  static SaveSystem.SaveData Played() {
    var d = new SaveSystem.SaveData();
    d.contractAccept = true;
    d.autoWin = true;
    d.version = 3;
    d.treeLevel = 17;
    d.rubys = 12345;
    d.jewels = 42;
    d.difficultyLevel = 6;
    d.chestType = 2;
    d.chestLevel = 4;
    d.treeNextCollect = 638512345678901234UL;
    d.lockLifeStoryChest = 23;
    d.stat_collectedCoins = 99999;
    d.stat_chestsTotal = 31;
    d.stat_chestsOpened = 29;
    d.stat_klickedPins = 1001;
    d.stat_lostHearts = 77;
    d.stat_shownVideos = 3;
    d.chestBought = new bool[] {true, false, true, true, false, true, false, false, false, false};
    return d;
  }

  static object Once(BinaryFormatter formatter, MemoryStream stream, SaveSystem.SaveData d) {
    stream.SetLength(0);
    formatter.Serialize(stream, d);
    stream.Position = 0;
    return formatter.Deserialize(stream);
  }

  public static int Main(string[] args) {
    if (args.Length != 2) {
      Console.Error.WriteLine("usage: ROUNDS WARMUP");
      return 64;
    }
    int rounds = int.Parse(args[0], CultureInfo.InvariantCulture);
    int warmup = int.Parse(args[1], CultureInfo.InvariantCulture);
    var data = Played();
    var formatter = new BinaryFormatter();
    var stream = new MemoryStream();
    object back = null;
    for (int i = 0; i < warmup; ++i) back = Once(formatter, stream, data);
    var clock = Stopwatch.StartNew();
    for (int i = 0; i < rounds; ++i) back = Once(formatter, stream, data);
    clock.Stop();
    var read = (SaveSystem.SaveData)back;
    if (read.rubys != data.rubys || read.chestBought.Length != 10) {
      Console.Error.WriteLine("the record did not come back");
      return 1;
    }
    double ns = clock.Elapsed.TotalMilliseconds * 1e6 / rounds;
    Console.WriteLine(string.Format(CultureInfo.InvariantCulture, "{0} {1:F1} {2}", rounds, ns, stream.Length));
    return 0;
  }
}
