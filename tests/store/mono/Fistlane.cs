// The photo file seen from .NET: a [Serializable] UserData in an assembly named "Fistlane", read and
// written by the reference BinaryFormatter, so that our reader and writer can be checked against it.
using System;
using System.Collections.Generic;
using System.IO;
using System.Runtime.Serialization.Formatters.Binary;
using System.Text;

[Serializable]
public class UserData
{
    [NonSerialized] public List<object> userTextures = new List<object>();
    public List<byte[]> userTexturesInBytes = new List<byte[]>();
    public List<int> width = new List<int>();
    public List<int> height = new List<int>();
}

public static class Program
{
    static ulong Fnv(byte[] b, int n)
    {
        ulong h = 0xcbf29ce484222325UL;
        for (int i = 0; i < n; i++) { h ^= b[i]; h *= 0x100000001b3UL; }
        return h;
    }

    // Same JSON as `fistlane-photos info`.
    static int Read(string path)
    {
        UserData d;
        using (var f = File.OpenRead(path)) d = (UserData)new BinaryFormatter().Deserialize(f);
        var sb = new StringBuilder();
        sb.Append("{\"count\": ").Append(d.userTexturesInBytes.Count).Append(", \"photos\": [");
        for (int k = 0; k < d.userTexturesInBytes.Count; k++)
        {
            int w = d.width[k], h = d.height[k];
            if (k > 0) sb.Append(", ");
            sb.Append("{\"width\": ").Append(w).Append(", \"height\": ").Append(h)
              .Append(", \"fnv1a64\": \"0x").Append(Fnv(d.userTexturesInBytes[k], w * h * 3).ToString("x16")).Append("\"}");
        }
        sb.Append("]}");
        Console.WriteLine(sb.ToString());
        return 0;
    }

    // The generator of `fistlane-photos make`, with lists grown by Add so that capacity exceeds count.
    static int Write(string path, uint seed, string[] sizes)
    {
        var d = new UserData();
        for (int k = 0; k < sizes.Length; k++)
        {
            var wh = sizes[k].Split('x');
            int w = int.Parse(wh[0]), h = int.Parse(wh[1]);
            var px = new byte[w * h * 3];
            uint state = seed ^ unchecked((uint)(k + 1) * 0x9E3779B9u);
            for (int i = 0; i < px.Length; i++) { state = unchecked(state * 1664525u + 1013904223u); px[i] = (byte)(state >> 24); }
            d.userTexturesInBytes.Add(px);
            d.width.Add(w);
            d.height.Add(h);
        }
        if (sizes.Length > 0 && d.userTexturesInBytes.Capacity == d.userTexturesInBytes.Count)
            d.userTexturesInBytes.Add(null);  // keep spare capacity in the file: add then remove
        if (d.userTexturesInBytes.Count > sizes.Length) d.userTexturesInBytes.RemoveAt(sizes.Length);
        Console.Error.WriteLine("capacity " + d.userTexturesInBytes.Capacity + " count " + d.userTexturesInBytes.Count +
                                " width capacity " + d.width.Capacity);
        using (var f = File.Create(path)) new BinaryFormatter().Serialize(f, d);
        return 0;
    }

    public static int Main(string[] args)
    {
        if (args.Length == 2 && args[0] == "read") return Read(args[1]);
        if (args.Length >= 3 && args[0] == "write")
        {
            var rest = new string[args.Length - 3];
            Array.Copy(args, 3, rest, 0, rest.Length);
            return Write(args[1], uint.Parse(args[2]), rest);
        }
        Console.Error.WriteLine("usage: Fistlane.exe read FILE | write OUT SEED WxH...");
        return 2;
    }
}
