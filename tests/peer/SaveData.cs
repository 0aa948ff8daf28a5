// The game's save record as its C# classes declare it: the one definition that the test suite's
// peer (SaveDataPeer.cs) and the benchmark's round trip (bench/save_round_trip.cs) are both
// compiled with.

using System;

public class SaveSystem {
  [Serializable]
  public class SaveData {
    public bool contractAccept;
    public bool wantGooglePlay;
    public bool autoWin;
    public int version;
    public int treeLevel;
    public int rubys;
    public int jewels;
    public int difficultyLevel;
    public int chestType;
    public int chestLevel;
    public ulong treeNextCollect;
    public int lockLifeStoryChest;
    public int stat_collectedCoins;
    public int stat_chestsTotal;
    public int stat_chestsOpened;
    public int stat_klickedPins;
    public int stat_lostHearts;
    public int stat_shownVideos;
    public bool[] chestBought;
  }
}
