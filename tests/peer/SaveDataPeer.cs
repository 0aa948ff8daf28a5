// The test suite's peer: a standard MS-NRBF serializer (mono's BinaryFormatter) writing and
// reading the same classes as pinpick (the save record is SaveData.cs). Compiled by the tests
// with it as Assembly-CSharp.exe, so that the library record carries the game's default library
// name.
//
//   write FILE contractAccept wantGooglePlay autoWin version treeLevel rubys jewels
//         difficultyLevel chestType chestLevel treeNextCollect lockLifeStoryChest
//         stat_collectedCoins stat_chestsTotal stat_chestsOpened stat_klickedPins
//         stat_lostHearts stat_shownVideos chestBought
//   read FILE     prints the same 19 values on one line
//   probe FILE    writes an NrbfProbe with every primitive type the codec knows
//
// chestBought is a string of 0 and 1, one per element.

using System;
using System.Globalization;
using System.IO;
using System.Runtime.Serialization;
using System.Runtime.Serialization.Formatters.Binary;
using System.Text;

[Serializable]
public class NrbfProbe {
  public bool b = true;
  public byte u8 = 200;
  public short i16 = -2;
  public ushort u16 = 65000;
  public int i32 = -3;
  public uint u32 = 4000000000;
  public long i64 = -4;
  public ulong u64 = 18446744073709551615UL;
  public float f = 1.5f;
  public double d = -2.25;
  public int[] ai = new int[] {1, -1, 2147483647};
  public bool[] ab = new bool[] {true, false};
  public double[] ad = new double[0];
  public ulong[] au64 = new ulong[] {1UL << 63};
}

// pinpick may write another library name; resolve the class in this assembly whatever it says.
class AnyLibrary : SerializationBinder {
  public override Type BindToType(string assemblyName, string typeName) {
    return typeof(SaveSystem).Assembly.GetType(typeName, true);
  }
}

public static class Peer {
  static readonly CultureInfo C = CultureInfo.InvariantCulture;

  static string B(bool v) { return v ? "true" : "false"; }

  public static int Main(string[] args) {
    try {
      if (args.Length == 21 && args[0] == "write") {
        var d = new SaveSystem.SaveData();
        int i = 2;
        d.contractAccept = bool.Parse(args[i++]);
        d.wantGooglePlay = bool.Parse(args[i++]);
        d.autoWin = bool.Parse(args[i++]);
        d.version = int.Parse(args[i++], C);
        d.treeLevel = int.Parse(args[i++], C);
        d.rubys = int.Parse(args[i++], C);
        d.jewels = int.Parse(args[i++], C);
        d.difficultyLevel = int.Parse(args[i++], C);
        d.chestType = int.Parse(args[i++], C);
        d.chestLevel = int.Parse(args[i++], C);
        d.treeNextCollect = ulong.Parse(args[i++], C);
        d.lockLifeStoryChest = int.Parse(args[i++], C);
        d.stat_collectedCoins = int.Parse(args[i++], C);
        d.stat_chestsTotal = int.Parse(args[i++], C);
        d.stat_chestsOpened = int.Parse(args[i++], C);
        d.stat_klickedPins = int.Parse(args[i++], C);
        d.stat_lostHearts = int.Parse(args[i++], C);
        d.stat_shownVideos = int.Parse(args[i++], C);
        string chests = args[i++];
        d.chestBought = new bool[chests.Length];
        for (int k = 0; k < chests.Length; ++k) d.chestBought[k] = chests[k] == '1';
        using (var f = File.Create(args[1])) new BinaryFormatter().Serialize(f, d);
        return 0;
      }
      if (args.Length == 2 && args[0] == "read") {
        SaveSystem.SaveData d;
        using (var f = File.OpenRead(args[1])) {
          var formatter = new BinaryFormatter();
          formatter.Binder = new AnyLibrary();
          d = (SaveSystem.SaveData)formatter.Deserialize(f);
        }
        var chests = new StringBuilder();
        foreach (bool c in d.chestBought) chests.Append(c ? '1' : '0');
        Console.WriteLine(string.Join(" ", new string[] {
          B(d.contractAccept), B(d.wantGooglePlay), B(d.autoWin), d.version.ToString(C),
          d.treeLevel.ToString(C), d.rubys.ToString(C), d.jewels.ToString(C),
          d.difficultyLevel.ToString(C), d.chestType.ToString(C), d.chestLevel.ToString(C),
          d.treeNextCollect.ToString(C), d.lockLifeStoryChest.ToString(C),
          d.stat_collectedCoins.ToString(C), d.stat_chestsTotal.ToString(C),
          d.stat_chestsOpened.ToString(C), d.stat_klickedPins.ToString(C),
          d.stat_lostHearts.ToString(C), d.stat_shownVideos.ToString(C), chests.ToString()}));
        return 0;
      }
      if (args.Length == 2 && args[0] == "probe") {
        using (var f = File.Create(args[1])) new BinaryFormatter().Serialize(f, new NrbfProbe());
        return 0;
      }
      Console.Error.WriteLine("usage: write FILE <19 values> | read FILE | probe FILE");
      return 64;
    } catch (Exception e) {
      Console.Error.WriteLine(e.GetType().Name + ": " + e.Message);
      return 1;
    }
  }
}
