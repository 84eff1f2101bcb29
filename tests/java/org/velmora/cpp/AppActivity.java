// Stand-in for the host activity class in the host bridge tests: the static methods the game
// calls, recording each call (method, argument, calling thread) for the test to read back.
package org.velmora.cpp;

public class AppActivity {
    /** What getUniqueID answers (non-ASCII on purpose: e-acute, a CJK letter, an emoji). */
    public static String uniqueId = "device-\u00e9\u4e2d\ud83d\ude00";
    /** One entry per call: "method(arg)@thread;" ("method@thread;" without an argument). */
    public static String calls = "";

    private static synchronized void record(String entry) {
        calls = calls + entry + "@" + Thread.currentThread().getName() + ";";
    }

    public static String getUniqueID() {
        record("getUniqueID");
        return uniqueId;
    }

    public static void loadAd(int placement) {
        record("loadAd(" + placement + ")");
    }

    public static void showAd(int placement) {
        record("showAd(" + placement + ")");
    }

    public static void hideAd(int placement) {
        record("hideAd(" + placement + ")");
    }

    /** A method that fails, for the bridge's exception handling. */
    public static void crash(int placement) {
        record("crash(" + placement + ")");
        throw new IllegalStateException("crash " + placement);
    }

    /** A string method answering null. */
    public static String nothing() {
        record("nothing");
        return null;
    }
}
