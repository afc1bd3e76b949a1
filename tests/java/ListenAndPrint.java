import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import tavo.instance.SingleInstance;

/**
 * Listens with tavo-instance.jar. Without arguments it prints, in this order:
 *
 * <pre>
 * null listener: NAME OF WHAT WAS THROWN (or "accepted")
 * listen: true|false, again: true|false
 * {"thread": NAME, "daemon": true|false, "directory": ..., "arguments": [...],
 *  "unmodifiable": true|false}
 * ...
 * end
 * </pre>
 *
 * <p>one line of JSON, ASCII only, per forwarded start, once the library's thread has ended. The
 * listener throws on a start whose arguments hold "--throw".
 *
 * <p>With the arguments CALLS READY, as a service's application would: it makes the calls of
 * CALLS (listen or exitOnStop, separated by commas) in that order, prints their results
 * ("listen: true, exitOnStop: false"), makes the file READY, and then waits for a stop. Each
 * forwarded start is printed as above, as it comes. A shutdown hook prints how Java ends: "hook:
 * stop thread, daemon: D, in System.exit: E" when the library's stop thread is there, else
 * "hook: no stop thread". When the library's thread ends without a stop, it prints "end" and
 * exits with 3.
 */
public class ListenAndPrint {
    private static final List<String> received = new ArrayList<>();

    public static void main(String[] args) throws InterruptedException, IOException {
        if (args.length == 2) {
            call(args[0].split(","), Paths.get(args[1]));
            return;
        }
        String refused;
        try {
            SingleInstance.listen(null);
            refused = "accepted";
        } catch (RuntimeException e) {
            refused = e.getClass().getName();
        }
        System.out.println("null listener: " + refused);

        boolean first = SingleInstance.listen(ListenAndPrint::record);
        boolean again = SingleInstance.listen(ListenAndPrint::record);
        System.out.println("listen: " + first + ", again: " + again);

        join("tavo-instance");
        synchronized (received) {
            for (String line : received) {
                System.out.println(line);
            }
        }
        System.out.println("end");
    }

    private static void call(String[] calls, Path ready) throws InterruptedException, IOException {
        Runtime.getRuntime().addShutdownHook(new Thread(ListenAndPrint::reportExit));
        StringBuilder results = new StringBuilder();
        for (String call : calls) {
            boolean result;
            if (call.equals("listen")) {
                result = SingleInstance.listen((directory, arguments) ->
                        System.out.println(describe(directory, arguments)));
            } else if (call.equals("exitOnStop")) {
                result = SingleInstance.exitOnStop();
            } else {
                throw new IllegalArgumentException(call);
            }
            results.append(results.length() == 0 ? "" : ", ").append(call).append(": ")
                    .append(result);
        }
        System.out.println(results);
        Files.createFile(ready);

        join("tavo-instance");
        // Started before the reader ended, and never ends: its exit halts Java.
        join("tavo-instance-stop");
        System.out.println("end");
        System.exit(3);
    }

    /** Waits for the thread of that name to end, unless it ended already or never was. */
    private static void join(String name) throws InterruptedException {
        for (Thread thread : Thread.getAllStackTraces().keySet()) {
            if (thread.getName().equals(name)) {
                thread.join();
            }
        }
    }

    private static void reportExit() {
        for (Map.Entry<Thread, StackTraceElement[]> thread : Thread.getAllStackTraces().entrySet()) {
            if (thread.getKey().getName().equals("tavo-instance-stop")) {
                boolean inExit = false;
                for (StackTraceElement frame : thread.getValue()) {
                    inExit |= frame.getClassName().equals("java.lang.System")
                            && frame.getMethodName().equals("exit");
                }
                System.out.println("hook: stop thread, daemon: " + thread.getKey().isDaemon()
                        + ", in System.exit: " + inExit);
                return;
            }
        }
        System.out.println("hook: no stop thread");
    }

    private static void record(Path directory, List<String> arguments) {
        if (arguments.contains("--throw")) {
            throw new IllegalStateException("thrown on purpose");
        }
        String line = describe(directory, arguments);
        synchronized (received) {
            received.add(line);
        }
    }

    /** What the listener got, as one line of JSON. */
    private static String describe(Path directory, List<String> arguments) {
        boolean unmodifiable;
        try {
            arguments.add("more");
            unmodifiable = false;
        } catch (UnsupportedOperationException e) {
            unmodifiable = true;
        }
        StringBuilder line = new StringBuilder("{\"thread\": ");
        quote(Thread.currentThread().getName(), line);
        line.append(", \"daemon\": ").append(Thread.currentThread().isDaemon());
        line.append(", \"directory\": ");
        quote(directory.toString(), line);
        line.append(", \"arguments\": [");
        for (int i = 0; i < arguments.size(); i++) {
            line.append(i == 0 ? "" : ", ");
            quote(arguments.get(i), line);
        }
        line.append("], \"unmodifiable\": ").append(unmodifiable).append('}');
        return line.toString();
    }

    /** A JSON string, every character outside printable ASCII escaped. */
    private static void quote(String text, StringBuilder out) {
        out.append('"');
        for (char c : text.toCharArray()) {
            if (c == '"' || c == '\\') {
                out.append('\\').append(c);
            } else if (c < 0x20 || c > 0x7e) {
                out.append(String.format("\\u%04x", (int) c));
            } else {
                out.append(c);
            }
        }
        out.append('"');
    }
}
